/*
 * Builds the local file page: a group tree on the left, tabs for pictures and record files beside
 * it, and delete and save buttons below. The constructor runs buildForm() for the frames, layouts
 * and buttons, then adds the tree, the tabs and the connections. A click in the tree goes to both
 * tabs, while the two buttons act on the tab in front. checkStatus() enables or disables the tree
 * to suit that tab's search option. The tab in front is asked for on each call and not stored.
 */
#include "localplayback/widget_filemanagement.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupsmodel.h"
#include "localplayback/capturesearchwidget.h"
#include "localplayback/videosearchwidget.h"
#include "widgets/kvitemdelegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int TextPictureTab = 1001;
constexpr int TextRecordTab = 1002;

QIcon themedIcon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

} // namespace

Widget_FileManagement::Widget_FileManagement(QWidget* parent)
    : QFrame(parent)
    , m_pHostWindow(parent)
{
    // Must come first: the layouts, buttons and tab widget used below are created in it.
    buildForm();

    // The tree starts out visible, so the button first offers to hide it.
    m_pBtnShow->setIcon(themedIcon("hide"));
    // Replaces the name given in buildForm(); style sheets and findChild() have to use this one.
    m_pBtnShow->setObjectName(QStringLiteral("showorhide"));

    m_pTreeView = new QTreeView(this);
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The column grows with its longest entry and is not stretched, so long names scroll sideways
    // instead of being cut off. This applies although the header itself is hidden.
    m_pTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTreeView->header()->setStretchLastSection(false);
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    m_pTreeView->setHeaderHidden(true);
    m_pTreeView->setIconSize(QSize(25, 25));
    // The view does not take ownership of a delegate, so the delegate gets the view as its parent.
    m_pTreeView->setItemDelegate(new KvItemDelegate(m_pTreeView));
    // The model is shared and not owned by the view. Without one the tree stays empty and the rest
    // of the page is still built.
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel())
        m_pTreeView->setModel(model);
    m_pGroupLayout->addWidget(m_pTreeView, 1);
    m_pGroupLayout->setSpacing(3);

    m_pDeleteBtn->setIcon(themedIcon("delete-icon"));
    m_pSaveAsBtn->setIcon(themedIcon("Save-icon"));
    // Overrides the 28 pixel size from buildForm(); a 33 pixel icon in a 35 pixel button leaves
    // one pixel on each side.
    for (QToolButton* button : { m_pDeleteBtn, m_pSaveAsBtn }) {
        button->setFixedSize(35, 35);
        button->setIconSize(QSize(33, 33));
    }

    // The first tab added becomes the current one, so the page opens on the pictures.
    m_pCaptureSearch = new CaptureSearchWidget(this);
    m_pTabWidget->addTab(m_pCaptureSearch, KVLanguage::text(TextPictureTab));
    m_pVideoSearch = new VideoSearchWidget(this);
    m_pTabWidget->addTab(m_pVideoSearch, KVLanguage::text(TextRecordTab));

    connect(m_pDeleteBtn, &QToolButton::clicked, this, &Widget_FileManagement::deleteFiles);
    connect(m_pSaveAsBtn, &QToolButton::clicked, this, &Widget_FileManagement::savaAs);
    connect(m_pBtnShow, &QPushButton::clicked, this, &Widget_FileManagement::showOrHideWidget);
    // Both tabs get the click, the hidden one too, so that they follow the same tree item when the
    // user switches.
    connect(m_pTreeView, &QTreeView::clicked, m_pCaptureSearch, &FileSearchWidget::doTreeItemClicked);
    connect(m_pTreeView, &QTreeView::clicked, m_pVideoSearch, &FileSearchWidget::doTreeItemClicked);
    connect(
        m_pCaptureSearch, &FileSearchWidget::checkStatusRequest, this, &Widget_FileManagement::checkStatus);
    connect(m_pVideoSearch, &FileSearchWidget::checkStatusRequest, this, &Widget_FileManagement::checkStatus);
    // Connected after the tabs were added, so the signal sent when the first tab becomes current
    // does not reach checkStatus(). The tree therefore starts enabled.
    connect(m_pTabWidget, &QTabWidget::currentChanged, this, &Widget_FileManagement::checkStatus);
}

Widget_FileManagement::~Widget_FileManagement() = default;

void Widget_FileManagement::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_FileManagement"));
    resize(630, 496);
    setStyleSheet(QString());
    setWindowTitle(QStringLiteral("Form"));

    auto* pageGrid = new QGridLayout(this);
    pageGrid->setObjectName(QStringLiteral("gridLayout_3"));
    pageGrid->setContentsMargins(0, 0, 0, 0);
    pageGrid->setVerticalSpacing(0);

    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setSpacing(0);
    m_pGroupTreeWidget = new QFrame(this);
    m_pGroupTreeWidget->setObjectName(QStringLiteral("m_pGroupTreeWidget"));
    // Equal minimum and maximum pin the tree's width; extra width goes to the tab widget, the only
    // item in this row with a stretch factor.
    m_pGroupTreeWidget->setMinimumWidth(205);
    m_pGroupTreeWidget->setMaximumWidth(205);
    m_pGroupTreeWidget->setFrameShape(QFrame::StyledPanel);
    m_pGroupTreeWidget->setFrameShadow(QFrame::Raised);
    auto* treeGrid = new QGridLayout(m_pGroupTreeWidget);
    treeGrid->setObjectName(QStringLiteral("gridLayout"));
    treeGrid->setSpacing(0);
    treeGrid->setContentsMargins(0, 0, 0, 0);
    m_pGroupLayout = new QVBoxLayout;
    m_pGroupLayout->setObjectName(QStringLiteral("m_pGroupLayout"));
    m_pGroupLayout->setSpacing(0);
    treeGrid->addLayout(m_pGroupLayout, 0, 0);
    top->addWidget(m_pGroupTreeWidget);

    m_pBtnShow = new QPushButton(this);
    m_pBtnShow->setObjectName(QStringLiteral("m_pBtnShow"));
    // Makes the button a strip at most 10 pixels wide that follows the full height of the row.
    m_pBtnShow->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    m_pBtnShow->setMaximumWidth(10);
    m_pBtnShow->setStyleSheet(QString());
    m_pBtnShow->setIconSize(QSize(8, 8));
    top->addWidget(m_pBtnShow);

    m_pTabWidget = new QTabWidget(this);
    m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
    top->addWidget(m_pTabWidget, 1);
    pageGrid->addLayout(top, 0, 0);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* buttonGrid = new QGridLayout(frame);
    buttonGrid->setObjectName(QStringLiteral("gridLayout_2"));
    buttonGrid->setContentsMargins(0, 0, 0, 0);
    buttonGrid->setHorizontalSpacing(20);
    buttonGrid->setVerticalSpacing(5);
    // This spacer and its twin in column 3 expand equally and keep the two buttons centred.
    buttonGrid->addItem(new QSpacerItem(247, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_pDeleteBtn = new QToolButton(frame);
    m_pDeleteBtn->setObjectName(QStringLiteral("m_pDeleteBtn"));
    m_pDeleteBtn->setFixedSize(28, 28);
    m_pDeleteBtn->setText(QStringLiteral("..."));
    buttonGrid->addWidget(m_pDeleteBtn, 0, 1);
    m_pSaveAsBtn = new QToolButton(frame);
    m_pSaveAsBtn->setObjectName(QStringLiteral("m_pSaveAsBtn"));
    m_pSaveAsBtn->setFixedSize(28, 28);
    m_pSaveAsBtn->setText(QStringLiteral("..."));
    buttonGrid->addWidget(m_pSaveAsBtn, 0, 2);
    buttonGrid->addItem(new QSpacerItem(247, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    pageGrid->addWidget(frame, 1, 0);
}

void Widget_FileManagement::showOrHideWidget()
{
    // isHidden() tells whether the tree itself was hidden, whereas isVisible() is also false while
    // the page around it is not shown. The toggle thus works in either state, and each icon names
    // what the next click will do.
    if (m_pGroupTreeWidget->isHidden()) {
        m_pBtnShow->setIcon(themedIcon("hide"));
        m_pGroupTreeWidget->show();
    } else {
        m_pBtnShow->setIcon(themedIcon("show"));
        m_pGroupTreeWidget->hide();
    }
}

void Widget_FileManagement::deleteFiles()
{
    // Only the tab in front loses files; a selection in the other tab is left alone. With no
    // current tab nothing happens.
    QWidget* current = m_pTabWidget->currentWidget();
    if (current == m_pCaptureSearch)
        m_pCaptureSearch->deleteSelected();
    else if (current == m_pVideoSearch)
        m_pVideoSearch->deleteSelected();
}

void Widget_FileManagement::savaAs()
{
    // Chooses the tab in the same way as deleteFiles().
    QWidget* current = m_pTabWidget->currentWidget();
    if (current == m_pCaptureSearch)
        m_pCaptureSearch->saveSelectedAs();
    else if (current == m_pVideoSearch)
        m_pVideoSearch->saveSelectedAs();
}

void Widget_FileManagement::checkStatus()
{
    // Requests come from either tab, but the state is read from the one in front, so a hidden tab
    // cannot lock the tree for the visible one.
    auto* current = qobject_cast<FileSearchWidget*>(m_pTabWidget->currentWidget());
    // The tree is disabled only while the current tab searches outside it; with no current tab it
    // stays enabled.
    m_pTreeView->setEnabled(!(current && current->searchOption() == FileSearchWidget::SearchOutsideTree));
}
