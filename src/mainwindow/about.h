#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;

// Body of the About dialog: the program's picture, name and version, and one line more in
// the edition that asks for it. The help menu frames it in a dialog shell; it has no buttons.
class About : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit About(QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* nameLabel() const { return m_company; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* editionLabel() const { return m_email; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_email = nullptr;
};
