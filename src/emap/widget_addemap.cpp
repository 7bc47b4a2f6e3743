#include "emap/widget_addemap.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvpiclable.h"
#include "widgets/dialog_base.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAddEmap, "kv.emap")

namespace {

// Names that would leave the picture folder or make no file name.
constexpr int kNameNotPlainText = 9351;
constexpr int kNameTooLongText = 9787;
constexpr int kNotAPictureText = 470;

// The picture's file is named after the map: with a number to keep it apart and its suffix
// it must still fit a file name (255 bytes).
constexpr qsizetype kMaxNameBytes = 128;
// A map picture is decoded whole for the page; a bigger one would take more memory than a
// map is worth (8192 x 8192 at four bytes a pixel is 256 MB).
constexpr qint64 kMaxPicturePixels = qint64(8192) * 8192;
constexpr int kDecodeLimitMegabytes = 256;

bool nameTooLong(const QString& name)
{
    return name.toUtf8().size() > kMaxNameBytes;
}

// A JPEG cut short still decodes (the missing part comes out grey): its end marker is missing.
bool jpegEndsWhole(QFile& file)
{
    constexpr qint64 kTail = 4096;
    if (!file.seek(qMax<qint64>(0, file.size() - kTail)))
        return false;
    return file.read(kTail).contains("\xFF\xD9");
}

QString chooseWithFileDialog(QWidget*)
{
    // Qt's own widget dialog: a native one cannot live inside the shell.
    auto* fileDialog = new QFileDialog;
    fileDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setNameFilter(QStringLiteral("*.jpg *.jpeg *.png"));
    const auto views = fileDialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        view->setItemDelegate(new KvItemDelegate(view));
    Dialog_Base shell(fileDialog, KVLanguage::text(824), nullptr);
    QString chosen;
    if (shell.exec() == 1 && !fileDialog->selectedFiles().isEmpty())
        chosen = fileDialog->selectedFiles().constFirst();
    return chosen;
}

} // namespace

Widget_AddEmap::Widget_AddEmap(QWidget* parent, KVEMapsModel* model)
    : Widget_DialogBase(parent)
    , m_model(model)
{
    buildForm();
    connect(m_pAddEmap, &QPushButton::clicked, this, &Widget_AddEmap::addEmap);
}

Widget_AddEmap::Widget_AddEmap(KVPicLable* mapLabel, QWidget* parent, KVEMapsModel* model)
    : Widget_DialogBase(parent)
    , m_pMapLabel(mapLabel)
    , m_model(model)
{
    buildForm();
    if (mapLabel && mapLabel->emap()) {
        m_pName->setText(mapLabel->emap()->Name);
        m_pEmapPath->setText(mapLabel->emap()->Path);
    }
    connect(m_pAddEmap, &QPushButton::clicked, this, &Widget_AddEmap::modifyEmap);
}

void Widget_AddEmap::buildForm()
{
    setObjectName(QStringLiteral("Widget_AddEmap"));
    setFixedSize(458, 248);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fileChooser = chooseWithFileDialog;

    auto* outer = new QVBoxLayout(this);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(KVLanguage::text(826), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("lineEdit"));
    form->addRow(nameLabel, m_pName);
    auto* pathLabel = new QLabel(KVLanguage::text(825), this);
    pathLabel->setObjectName(QStringLiteral("label_2"));
    auto* pathRow = new QHBoxLayout;
    m_pEmapPath = new QLineEdit(this);
    m_pEmapPath->setObjectName(QStringLiteral("m_pEmapPath"));
    m_pBrowse = new QToolButton(this);
    m_pBrowse->setObjectName(QStringLiteral("toolButton"));
    m_pBrowse->setText(KVLanguage::text(832));
    pathRow->addWidget(m_pEmapPath);
    pathRow->addWidget(m_pBrowse);
    form->addRow(pathLabel, pathRow);
    row->addLayout(form);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(row);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pAddEmap = new QPushButton(KVLanguage::text(1490), this);
    m_pAddEmap->setObjectName(QStringLiteral("m_pAddEmap"));
    m_pAddEmap->setFixedSize(75, 25);
    m_pCancel = new QPushButton(KVLanguage::text(1488), this);
    m_pCancel->setObjectName(QStringLiteral("m_pCancel"));
    m_pCancel->setFixedSize(75, 25);
    buttons->addWidget(m_pAddEmap);
    buttons->addWidget(m_pCancel);
    outer->addLayout(buttons);

    connect(m_pBrowse, &QToolButton::clicked, this, &Widget_AddEmap::showFileDialog);
    connect(m_pCancel, &QPushButton::clicked, this, &Widget_AddEmap::cancelAddEmap);
}

KVEMapsModel* Widget_AddEmap::model() const
{
    return m_model ? m_model : Model_ServiceLocator::eMapsModel();
}

void Widget_AddEmap::hintAt(QWidget* field, int textNumber)
{
    field->setFocus(Qt::OtherFocusReason);
    m_lastHint = KVLanguage::text(textNumber);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), m_lastHint, field);
}

void Widget_AddEmap::showMessage(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

bool Widget_AddEmap::checkSource(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        hintAt(m_pEmapPath, 471);
        return false;
    }
    // Read access only: the user's original is never opened for writing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        hintAt(m_pEmapPath, 470);
        return false;
    }
    // A text file, a picture cut short and one too large to decode are all no usable picture:
    // its size is read from the header first, then the whole picture is decoded once.
    QImageReader reader(&file);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    const QByteArray format = reader.format();
    const bool fits
        = size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= kMaxPicturePixels;
    if (!fits || reader.read().isNull() || ((format == "jpeg" || format == "jpg") && !jpegEndsWhole(file))) {
        hintAt(m_pEmapPath, kNotAPictureText);
        return false;
    }
    return true;
}

bool Widget_AddEmap::ensureFolder()
{
    const QString folder = KVEmapPictureFolder::folder();
    if (QDir().mkpath(folder))
        return true;
    showMessage(830);
    return false;
}

void Widget_AddEmap::addEmap()
{
    const QString name = m_pName->text();
    if (name.isEmpty()) {
        hintAt(m_pName, 828);
        return;
    }
    if (KVEMapsModel* maps = model(); maps && maps->hasMapName(name)) {
        hintAt(m_pName, 827);
        return;
    }
    if (nameTooLong(name)) {
        hintAt(m_pName, kNameTooLongText);
        return;
    }
    if (!KVEmapPictureFolder::isPlainName(name)) {
        hintAt(m_pName, kNameNotPlainText);
        return;
    }
    const QString source = m_pEmapPath->text();
    if (source.isEmpty()) {
        hintAt(m_pEmapPath, 829);
        return;
    }
    if (!checkSource(source) || !ensureFolder())
        return;
    // A file of that name may be the picture of a renamed map: it is kept, and the copy gets a
    // name of its own.
    const QString target = KVEmapPictureFolder::freeTargetPath(name, QFileInfo(source).suffix());
    if (target.isEmpty() || !QFile::copy(source, target)) {
        qCWarning(lcAddEmap) << "copying the map picture failed";
        showMessage(831);
        return;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    emit doneRequest(Accept, new KVEmap(name, target, nullptr));
}

void Widget_AddEmap::modifyEmap()
{
    KVEmap* current = m_pMapLabel ? m_pMapLabel->emap() : nullptr;
    if (!current)
        return;
    const QString source = m_pEmapPath->text();
    if (source.isEmpty()) {
        showMessage(823);
        return;
    }
    const QString name = m_pName->text();
    if (name.isEmpty()) {
        hintAt(m_pName, 828);
        return;
    }
    if (name != current->Name) {
        if (KVEMapsModel* maps = model(); maps && maps->hasMapName(name)) {
            hintAt(m_pName, 827);
            return;
        }
    }
    if (nameTooLong(name)) {
        hintAt(m_pName, kNameTooLongText);
        return;
    }
    QString settingsFolder = KVEmapPictureFolder::folder();
    settingsFolder.chop(QStringLiteral("/E-Map/").size());
    if (source.startsWith(settingsFolder + QLatin1Char('/'))) {
        // The picture already lies with the user's settings: only the name changes.
        auto* changed = new KVEmap(*current);
        changed->Name = name;
        emit doneRequest(Accept, changed);
        return;
    }
    if (!KVEmapPictureFolder::isPlainName(name)) {
        hintAt(m_pName, kNameNotPlainText);
        return;
    }
    if (!checkSource(source) || !ensureFolder())
        return;
    // The old picture stays until the change is stored; an existing target is never replaced.
    const QString target = KVEmapPictureFolder::targetPath(name, QFileInfo(source).suffix());
    if (target.isEmpty() || QFileInfo::exists(target) || !KVEmapPictureFolder::containsFile(target) ||
        !QFile::copy(source, target)) {
        showMessage(831);
        return;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto* changed = new KVEmap(*current);
    changed->Name = name;
    changed->Path = target;
    emit doneRequest(Accept, changed);
}

void Widget_AddEmap::showFileDialog()
{
    if (!m_fileChooser)
        return;
    const QString chosen = m_fileChooser(this);
    if (!chosen.isEmpty())
        m_pEmapPath->setText(chosen);
}

void Widget_AddEmap::cancelAddEmap()
{
    emit doneRequest(Cancel, nullptr);
}
