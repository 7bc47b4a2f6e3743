#pragma once

#include <QWidget>

#include <array>

class QPushButton;
class QVBoxLayout;

// The category list of the remote configuration dialog: ten checkable category buttons, each
// over a container of page buttons that opens and closes with it. Categories 8 and 9 have no
// text or icon and stay hidden.
class ListTreeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CategoryCount = 10;

    explicit ListTreeWidget(QWidget* parent = nullptr);

    void setCategoryFont(const QFont& font);
    void setCategoryIconSize(const QSize& size);
    void setCategoryListObjectName(const QString& name);
    void setCategoryVisible(int index, bool visible);
    void setCategoryHeight(int height);
    void setCategoryText(const QString& text);
    void setCategoryObjectName(const QString& name);
    void setCategoryListSize(int index, int width, int height);

    QPushButton* categoryButton(int index) const;
    QWidget* categoryList(int index) const;
    QVBoxLayout* categoryLayout(int index) const;
    // The category whose button is button, -1 for none.
    int categoryOf(const QObject* button) const;

private:
    std::array<QPushButton*, CategoryCount> m_buttons {};
    std::array<QWidget*, CategoryCount> m_lists {};
    std::array<QVBoxLayout*, CategoryCount> m_layouts {};
};
