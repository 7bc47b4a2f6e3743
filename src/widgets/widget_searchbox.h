#pragma once

#include <QFrame>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

// A line edit with a search button; the button hands the typed text, as it stands, to the
// owner. Return in the edit does not search.
class Widget_SearchBox : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_SearchBox(QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return m_searchEdt; }
    QPushButton* searchButton() const { return m_searchBtn; }

Q_SIGNALS:
    void searchRequest(const QString& text);

public Q_SLOTS:
    void searchBtnClicked();

private:
    QHBoxLayout* m_layout = nullptr;
    QLineEdit* m_searchEdt = nullptr;
    QPushButton* m_searchBtn = nullptr;
};
