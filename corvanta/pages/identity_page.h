// The Identity page: what the printer reports about itself, its capability
// flags, and the language of the printer's own menus.
#pragma once

#include "key_sets.h"

#include <QString>
#include <QWidget>

#include <memory>

class PageHost;
class PrinterRequests;
namespace Ui {
class IdentityPage;
}

// Gives a capability flag label its lit (yellow) or dim colours.
void setFlagLabelStyle(QWidget* label, bool lit);

class IdentityPage : public QWidget {
    Q_OBJECT

public:
    IdentityPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~IdentityPage() override;

    // A settings request on the identity key set completed successfully while
    // this page is visible: unlock the page and show the printer's answer.
    void settingsRequestCompleted();

    void updateIdentityTabFromMap();
    void updateLanguageFromMap();

public slots:
    void readIdentity();
    void writeLanguage();

private:
    void setRequestButtonsEnabled(bool enabled);
    // Offers "None" and the locales of the language at `languageIndex`, with
    // `chosen` (a locale name such as "en_GB", or empty for "None") selected;
    // a name not among them is offered too, as the printer may hold one.
    void fillLocales(int languageIndex, const QString& chosen);

    // What the last update showed, so that a Save with nothing chosen sends
    // back the value read rather than one rebuilt from the lists.
    int shownLanguage = -1;
    QString shownLocale;

    std::unique_ptr<Ui::IdentityPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
};
