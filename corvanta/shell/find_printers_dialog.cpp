/*
 * Runs a search over a range of IPv4 addresses and turns its outcome into a table from which one
 * printer can be picked or the whole saved. A search starts from the range field, probes on
 * another thread, and comes back to the GUI thread as progress reports and then one final result.
 * The shared cancel flag carries the state: it exists from the start of a search until its results
 * are shown, and the buttons are enabled or locked according to it. Any step that changes the
 * flag, the results or the selection must therefore be followed by a refresh of the buttons.
 */
#include "find_printers_dialog.h"

#include "ui_find_printers_dialog.h"

#include "address_range.h"
#include "focus_keeper.h"
#include "inventory.h"
#include "output_file.h"
#include "page_support/dialog_folder.h"
#include "page_support/off_gui_thread.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>

FindPrintersDialog::FindPrintersDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FindPrintersDialog>())
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Use this printer"));
    connect(ui->searchPushButton, &QPushButton::clicked, this, &FindPrintersDialog::startSearch);
    connect(ui->stopPushButton, &QPushButton::clicked, this, &FindPrintersDialog::stopSearch);
    connect(ui->saveTablePushButton, &QPushButton::clicked, this, &FindPrintersDialog::chooseTableFile);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(
        ui->printersTreeWidget, &QTreeWidget::itemSelectionChanged, this, &FindPrintersDialog::updateButtons);
    // A double click is also signalled for rows that cannot be selected, so the flag is tested
    // here; without it the dialog could be accepted with no address picked.
    connect(ui->printersTreeWidget, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->flags().testFlag(Qt::ItemIsSelectable))
            accept();
    });
    // Enter in the range searches it. The dialog would also take it for its
    // default button and close on a printer picked from an earlier search.
    ui->rangeLineEdit->installEventFilter(this);
    // The range and Search are locked while searching; the focus comes back to them after.
    new FocusKeeper(this);
    // Columns as wide as what they show; the reasons, often long, take the rest.
    QHeaderView* header = ui->printersTreeWidget->header();
    header->setStretchLastSection(true);
    // The last column is left out of the loop because it is the one that stretches: with 6
    // columns, 0 to 4 fit their contents and 5 takes the rest.
    for (int column = 0; column + 1 < ui->printersTreeWidget->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    proposeRange();
    updateButtons();
}

FindPrintersDialog::~FindPrintersDialog()
{
    stopSearch();
}

// Return and the keypad's Enter are both consumed, even when Search is disabled, so neither
// reaches the dialog's default button. Everything else goes on to the base class.
bool FindPrintersDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->rangeLineEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (ui->searchPushButton->isEnabled())
                startSearch();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The first IPv4 address on an interface that is up and not loopback wins, in the order the system
// lists them; later networks are not offered. When there is none, the range field is left as it
// is.
void FindPrintersDialog::proposeRange()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            ui->rangeLineEdit->setText(proposedRange(entry.ip().toIPv4Address(), entry.prefixLength()));
            ui->rangeHintLabel->setText(
                tr("Proposed from this computer's network (%1). Only the addresses named "
                   "here are tried; change them if the printers are elsewhere.")
                    .arg(interface.humanReadableName()));
            return;
        }
    }
    ui->rangeHintLabel->setText(tr("This computer has no IPv4 network up: name the printers' addresses."));
}

void FindPrintersDialog::startSearch()
{
    const auto range = parseAddressRange(ui->rangeLineEdit->text());
    // A refused range returns before anything is cleared, so the earlier table stays on view and
    // can still be saved.
    if (!range.ready()) {
        ui->rangeHintLabel->setText(range.refusal);
        return;
    }
    ui->printersTreeWidget->clear();
    results.clear();
    ui->searchProgressBar->setRange(0, int(range.request.size()));
    ui->searchProgressBar->setValue(0);
    ui->rangeHintLabel->setText(tr("Searching %n address(es)...", nullptr, int(range.request.size())));
    // Each search gets its own flag, so one that was stopped earlier cannot end the new one. It
    // has to be set before the buttons are refreshed, since its presence is what marks a search as
    // running.
    cancel = std::make_shared<std::atomic<bool>>(false);
    updateButtons();

    const QPointer<FindPrintersDialog> dialog(this);
    const ScanOptions options = scanOptions;
    // The work takes copies of the range, the options and the shared flag and touches no member of
    // the dialog, so it can finish after the dialog is gone.
    prepareOffGuiThread(
        this,
        [addresses = range.request, options, stop = cancel, dialog] {
            return probeAll(addresses, inventoryKeys(), options, stop.get(),
                [dialog](const ProbeResult&, std::size_t done, std::size_t total) {
                    // The report is queued to the application object, which outlives the dialog,
                    // and the guarded pointer is tested only once back on the GUI thread, where
                    // the dialog is destroyed.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [dialog, done, total] {
                            if (dialog)
                                dialog->showProgress(done, total);
                        },
                        Qt::QueuedConnection);
                });
        },
        [this](std::vector<ProbeResult> found) { showResults(std::move(found)); });
}

// This only asks: the flag stays set and the controls stay locked until the results arrive. With
// no search running it does nothing.
void FindPrintersDialog::stopSearch()
{
    if (cancel)
        *cancel = true;
}

void FindPrintersDialog::showProgress(std::size_t done, std::size_t total)
{
    // A report whose total differs from the bar's range is dropped. The bar never moves back
    // either: if 7 is reported before 5, it stays at 7.
    if (ui->searchProgressBar->maximum() == int(total))
        ui->searchProgressBar->setValue(std::max(ui->searchProgressBar->value(), int(done)));
}

void FindPrintersDialog::showResults(std::vector<ProbeResult> found)
{
    // Read before the flag is released, as afterwards a stopped search could not be told from a
    // finished one.
    const bool stopped = cancel && *cancel;
    cancel.reset();
    results = std::move(found);
    // Printers first, then every other address tried with what became of it,
    // each group in the order searched: the saved table and the tool list
    // them all, and a silent or refusing address is often the one looked for.
    std::size_t printers = 0;
    // Two passes over the same list: results A silent, B printer, C silent, D printer give the
    // rows B, D, A, C, while the stored results keep their order.
    for (const bool answered : { true, false })
        for (const ProbeResult& result : results) {
            if (result.answered() != answered)
                continue;
            auto* item = new QTreeWidgetItem(ui->printersTreeWidget,
                { QString::fromStdString(result.address),
                    QString::fromStdString(result.value("id-model-name")),
                    QString::fromStdString(result.value("id-printer-serial")),
                    QString::fromStdString(result.value("id-version-system")), errorBrief(result.error),
                    answered ? tr("printer answered") : describeOutcome(result) });
            if (answered) {
                ++printers;
            } else {
                // An unselectable row can never become the selected address, so Use this printer
                // stays disabled for it.
                item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
                // The reason may be cut short in a narrow dialog.
                item->setToolTip(item->columnCount() - 1, item->text(item->columnCount() - 1));
            }
        }
    ui->searchProgressBar->setValue(ui->searchProgressBar->maximum());
    const QString summary = tr("%n printer(s) found.", nullptr, int(printers));
    ui->rangeHintLabel->setText(stopped ? tr("The search was stopped. %1").arg(summary) : summary);
    updateButtons();
}

void FindPrintersDialog::chooseTableFile()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the table"),
        dialogStartFolder(QString()) + QStringLiteral("/printers.csv"),
        tr("CSV table (*.csv);;JSON (*.json)"));
    if (!path.isEmpty())
        saveTable(path);
}

bool FindPrintersDialog::saveTable(const QString& path)
{
    // The file name alone decides the format, whatever its case: printers.JSON gives JSON, and a
    // name with any other ending gives CSV.
    const QByteArray table = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
        ? QJsonDocument(inventoryJson(results)).toJson(QJsonDocument::Indented)
        : inventoryCsv(results);
    OutputFile file(path, FileAccess::Shared, ReaderWait::Refuse);
    QString problem;
    if (!file.open(&problem) || !file.commit(table.constData(), table.size(), &problem)) {
        ui->rangeHintLabel->setText(problem);
        return false;
    }
    ui->rangeHintLabel->setText(tr("The table was saved to %1.").arg(path));
    return true;
}

QString FindPrintersDialog::selectedAddress() const
{
    // Column 0 holds the address as the results were filled in; the two must stay in step.
    const QList<QTreeWidgetItem*> selected = ui->printersTreeWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(0);
}

void FindPrintersDialog::updateButtons()
{
    const bool searching = cancel != nullptr;
    ui->searchPushButton->setEnabled(!searching);
    ui->stopPushButton->setEnabled(searching);
    ui->rangeLineEdit->setEnabled(!searching);
    ui->saveTablePushButton->setEnabled(!searching && !results.empty());
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!selectedAddress().isEmpty());
}
