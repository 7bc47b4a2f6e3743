/*
 * Shows the users model in a table and keeps the add, modify and delete buttons in step with the
 * selection and the current user's rights. The constructor builds the widgets, binds the model and
 * then connects the signals; this order matters, because the selection model exists only once the
 * view has its model. Each row's index carries a KVUser pointer, which the handlers cast back.
 * Adding and modifying run in the account dialog, while deletion goes through the model after a
 * question.
 */
#include "users/widget_accountmanagement.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/widget_account_add.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/kvtableview.h"
#include "widgets/qlinedelegate.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum : int {
    TextModify = 763,
    TextDelete = 764,
    TextDeleteQuestion = 765,
    TextAddTitle = 766,
    TextAdd = 767,
    TextModifyTitle = 762,
    TextDeleteTitle = 1625,
};

// Runs the account dialog on the user (null: a new one) until it ends.
void runAccountDialog(KVUser* user, int title)
{
    // exec() blocks until the dialog ends, so a non-null user has to stay alive that long.
    auto* body = new Widget_Account_Add(user, nullptr);
    Dialog_Base dialog(body, KVLanguage::text(title), nullptr);
    KvDialogActivation::activateWhenShown(&dialog);
    body->setInitialFocus();
    dialog.exec();
}

} // namespace

Widget_AccountManagement::Widget_AccountManagement(QWidget* parent)
    : QFrame(parent)
    , m_pHostWidget(parent)
{
    buildForm();
    setUpTable();
    // The page can be built without a users model; it then hears of no change of user.
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &Widget_AccountManagement::curuserChangeRes);
    connect(m_pBtnAdd, &QPushButton::clicked, this, &Widget_AccountManagement::addAccountResponse);
    connect(m_pBtnModify, &QPushButton::clicked, this, &Widget_AccountManagement::modifyAccountResponse);
    connect(m_pBtnDelete, &QPushButton::clicked, this, &Widget_AccountManagement::deleteAccountResponse);
    if (m_pSelectionModel)
        connect(m_pSelectionModel, &QItemSelectionModel::selectionChanged, this,
            &Widget_AccountManagement::selectionChangedResponse);
    // The clicked index is dropped: the slot takes no argument and works on the selection.
    connect(m_pTableUser, &QAbstractItemView::doubleClicked, this,
        &Widget_AccountManagement::modifyAccountResponse);
    updateButtons();

    const struct
    {
        QPushButton* button;
        const char* icon;
    } buttons[] = { { m_pBtnAdd, "add" }, { m_pBtnModify, "modify" }, { m_pBtnDelete, "delete" } };
    for (const auto& entry : buttons) {
        // Replaces the object names from buildForm, so from here on all three buttons are found
        // and styled under this shared name.
        entry.button->setObjectName(QStringLiteral("pushbutton"));
        entry.button->setIconSize(QSize(18, 18));
        entry.button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(entry.icon))));
    }
    setAutoFillBackground(true);
    // Nothing has been selected yet, so this overrides the Delete state that updateButtons derived
    // from the rights alone.
    m_pBtnDelete->setEnabled(false);
    m_pBtnModify->setEnabled(false);
    retranslate();
}

Widget_AccountManagement::~Widget_AccountManagement() = default;

void Widget_AccountManagement::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_AccountManagement"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(6, 6, 6, 3);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    // Creates a button without text, which retranslate fills in. The order of the calls is the
    // order on screen, and the expanding spacer after them keeps the buttons to the left.
    auto button = [this, buttons](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedHeight(25);
        buttons->addWidget(b);
        return b;
    };
    m_pBtnAdd = button("m_pBtnAdd");
    m_pBtnModify = button("m_pBtnModify");
    m_pBtnDelete = button("m_pBtnDelete");
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);

    m_pTableUser = new KvTableView(this);
    m_pTableUser->setObjectName(QStringLiteral("m_pTableUser"));
    m_pTableUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableUser->horizontalHeader()->setHighlightSections(false);
    m_pTableUser->horizontalHeader()->setStretchLastSection(true);
    m_pTableUser->verticalHeader()->setVisible(false);
    m_pTableUser->verticalHeader()->setHighlightSections(false);
    layout->addWidget(m_pTableUser);
}

void Widget_AccountManagement::setUpTable()
{
    m_pTableUser->setModel(Model_ServiceLocator::usersModel());
    // setModel gives the view a new selection model, so this is fetched after it. Setting another
    // model later would mean fetching and connecting it again.
    m_pSelectionModel = m_pTableUser->selectionModel();
    m_pTableUser->verticalHeader()->setDefaultSectionSize(28);
    m_pTableUser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTableUser->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A view does not take ownership of its delegate, so the table is made its parent and deletes
    // it.
    m_pTableUser->setItemDelegate(new QLineDelegate(m_pTableUser));
    m_pTableUser->setShowGrid(false);
    // Column widths take effect only once the model has supplied its columns, so this has to
    // follow setModel.
    m_pTableUser->setColumnWidth(0, 40);
    updateButtons();
    m_pBtnDelete->setEnabled(false);
    m_pBtnModify->setEnabled(false);
}

void Widget_AccountManagement::retranslate()
{
    m_pBtnAdd->setText(KVLanguage::text(TextAdd));
    m_pBtnModify->setText(KVLanguage::text(TextModify));
    m_pBtnDelete->setText(KVLanguage::text(TextDelete));
}

// Needs a rights object, a current user and the right to add. Two-level permission then narrows
// this to the super type: with the setting on, a user of another type is refused even with the
// right; with it off, the right is enough.
bool Widget_AccountManagement::addAllowed() const
{
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    const KVUser* current = Model_ServiceLocator::curUser();
    if (!rights || !current || !rights->canAddUser())
        return false;
    return !Model_ServiceLocator::appSettings()->twoLevelPermission.boolValue()
        || current->Type == KVUserType_Super;
}

// Delete is set here from the right alone, without regard to the selection, and Modify is not
// touched. That is why the callers switch both off straight afterwards.
void Widget_AccountManagement::updateButtons()
{
    m_pBtnAdd->setEnabled(addAllowed());
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    m_pBtnDelete->setEnabled(rights && rights->canDeleteUser());
}

void Widget_AccountManagement::selectionChangedResponse(const QItemSelection&, const QItemSelection&)
{
    // The signal's arguments hold only what changed, so the whole selection is read instead, with
    // one index for each selected row.
    const QModelIndexList rows = m_pSelectionModel ? m_pSelectionModel->selectedRows(0) : QModelIndexList();
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    const KVUser* current = Model_ServiceLocator::curUser();
    // Delete is all or nothing: one row that may not go disables it for the whole selection. With
    // current ID 3, rows 4 and 5 can be deleted together, but 3 and 4 cannot.
    bool deletable = !rows.isEmpty();
    for (const QModelIndex& index : rows) {
        const auto* user = static_cast<const KVUser*>(index.internalPointer());
        // Compared by ID and not by pointer, so the test also holds when the current user is a
        // different object from the row's record.
        if (!rights || !rights->canDeleteUser() || !current || !user || user->ID == current->ID) {
            deletable = false;
            break;
        }
    }
    m_pBtnDelete->setEnabled(deletable);
    // The dialog edits a single record, so two selected rows disable Modify. The current user's
    // own row is allowed.
    m_pBtnModify->setEnabled(rows.size() == 1);
    m_pBtnAdd->setEnabled(addAllowed());
}

void Widget_AccountManagement::curuserChangeRes()
{
    updateButtons();
    // Both stay off until the next selection change works them out for the new user, even if rows
    // are still selected.
    m_pBtnDelete->setEnabled(false);
    m_pBtnModify->setEnabled(false);
}

void Widget_AccountManagement::addAccountResponse()
{
    runAccountDialog(nullptr, TextAddTitle);
}

void Widget_AccountManagement::modifyAccountResponse()
{
    if (!m_pSelectionModel)
        return;
    const QModelIndexList rows = m_pSelectionModel->selectedRows(1);
    if (rows.isEmpty())
        return;
    auto* user = static_cast<KVUser*>(rows.first().internalPointer());
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    // The pointer is looked up in the model's list before it is used, so a record no longer held
    // there is not opened.
    if (!user || !users || !users->users().contains(user))
        return;
    runAccountDialog(user, TextModifyTitle);
}

void Widget_AccountManagement::deleteAccountResponse()
{
    if (!m_pSelectionModel)
        return;
    const QModelIndexList rows = m_pSelectionModel->selectedRows(0);
    if (rows.isEmpty())
        return;
    auto* question = new Widget_ConfirmBox(KVLanguage::text(TextDeleteQuestion));
    Dialog_Base dialog(question, KVLanguage::text(TextDeleteTitle), nullptr);
    KvDialogActivation::activateWhenShown(&dialog);
    // Any other answer, closing the dialog included, leaves the users as they are.
    if (dialog.exec() != Yes)
        return;
    // The rows are read again: the question ran an event loop.
    QList<KVUser*> users;
    // Collects the pointers first and passes them on in a single call, so the selection is not
    // being walked while the model removes rows.
    for (const QModelIndex& index : m_pSelectionModel->selectedRows(0))
        users.append(static_cast<KVUser*>(index.internalPointer()));
    if (KVUsersModel* model = Model_ServiceLocator::usersModel())
        model->deleteUsers(users);
}
