#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QSpinBox;

// Page navigation under a paged view: ten numbered page buttons showing one group of ten pages,
// first and last, previous and next group, a spin box and the page count. Moving the row of
// numbers does not change the page; checking a number (a click, a spin-box entry) does.
class PageButtonBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonsPerGroup = 10;

    explicit PageButtonBox(QWidget* parent = nullptr);
    ~PageButtonBox() override;

    int pageCount() const { return m_pageCount; }
    // 1-based; 0 when no page is current.
    int currentPage() const { return m_curPage; }
    // The number the first page button shows.
    int firstShownNumber() const;

public Q_SLOTS:
    void setPageCount(int pageCount);
    // index is 0-based, -1 for none.
    void setCurrentPage(int index);
    void turnToPreviousOrNext();
    void sendSelectPageIndex(bool checked);
    void turnToFirst();
    void turnToLast();
    void doSpinBoxValueChanged(int value);

Q_SIGNALS:
    // The 0-based page the user asked for.
    void pageIndexChanged(int index);

private:
    void showGroup(int group);
    void updateButtons();
    void uncheckCurrentButton();
    void updatePageCountLabel();
    void fitSpinBoxWidth();
    int numberOf(const QPushButton* button) const;

    QPushButton* m_firstButton = nullptr;
    QPushButton* m_lastButton = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    std::array<QPushButton*, ButtonsPerGroup> m_pageButtons {};
    QLabel* m_pageCountLabel = nullptr;
    QSpinBox* m_pageSpinBox = nullptr;
    int m_pageCount = 0;
    int m_curPage = 0;
};
