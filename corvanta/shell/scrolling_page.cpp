/*
 * Moves each item of a page's box layout into a new inner widget, then leaves the page's layout
 * holding a single scroll area around that widget; a page without a box layout stays untouched.
 */
#include "scrolling_page.h"

#include <QBoxLayout>
#include <QFrame>
#include <QScrollArea>
#include <QWidget>

void makeScrollable(QWidget* page)
{
    auto* pageLayout = qobject_cast<QBoxLayout*>(page->layout());
    if (!pageLayout)
        return;
    auto* contents = new QWidget;
    contents->setObjectName(page->objectName() + QStringLiteral("Contents"));
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setContentsMargins(pageLayout->contentsMargins());
    contentsLayout->setSpacing(pageLayout->spacing());
    while (pageLayout->count() > 0) {
        // The stretch belongs to the layout's slot, not to the item, so it is read before takeAt()
        // removes the slot.
        const int stretch = pageLayout->stretch(0);
        QLayoutItem* item = pageLayout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            const Qt::Alignment alignment = item->alignment();
            // Frees only the layout's wrapper; the widget lives on.
            delete item;
            contentsLayout->addWidget(widget, stretch, alignment);
        } else if (QLayout* layout = item->layout()) {
            contentsLayout->addLayout(layout, stretch); // its widgets move along
        } else {
            contentsLayout->addItem(item);
            contentsLayout->setStretch(contentsLayout->count() - 1, stretch);
        }
    }

    auto* scrollArea = new QScrollArea(page);
    scrollArea->setObjectName(page->objectName() + QStringLiteral("ScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(contents);
    // contentsLayout copied these margins above; keeping them here too would inset the contents
    // twice.
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scrollArea);
}
