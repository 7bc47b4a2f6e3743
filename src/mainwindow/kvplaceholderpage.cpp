/*
 * Builds a page that shows only its title and connects such pages to the table of page kinds. The
 * parent given at construction is also the first host window.
 */
#include "mainwindow/kvplaceholderpage.h"

#include "mainwindow/kvpagekinds.h"

#include <QLabel>
#include <QVBoxLayout>

KvPlaceholderPage::KvPlaceholderPage(const QString& kind, const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_pHostWindow(parent)
{
    // KvPageKinds finds a page's functions by this name.
    setObjectName(kind);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

void KvPlaceholderPage::installKind(const QString& kind)
{
    // Checked casts: once a kind's own page lands, pages of both classes may carry the name.
    KvPageKinds::Protocol protocol = KvPageKinds::installed(kind);
    // Only the two host functions are replaced; run-state functions already installed for the kind
    // stay. For a page of another class, reading gives null and setting does nothing.
    protocol.hostWindow = [](QWidget* page) -> QWidget* {
        auto* placeholder = qobject_cast<KvPlaceholderPage*>(page);
        return placeholder ? placeholder->parentWindow() : nullptr;
    };
    protocol.setHostWindow = [](QWidget* page, QWidget* window) {
        if (auto* placeholder = qobject_cast<KvPlaceholderPage*>(page))
            placeholder->setParentWindow(window);
    };
    KvPageKinds::install(kind, protocol);
}
