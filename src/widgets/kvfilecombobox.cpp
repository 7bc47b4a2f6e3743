/*
 * Replaces the drop-down list with a file dialog and records each choice as a new first item. The
 * setters only store values; choosePath() applies them to a dialog built anew for each press, so a
 * change shows at the next press. The directory of the last choice becomes the start of the next.
 */
#include "widgets/kvfilecombobox.h"

#include "widgets/dialog_base.h"
#include "widgets/kvitemdelegate.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QMouseEvent>

KvFileComboBox::KvFileComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void KvFileComboBox::setFileMode(QFileDialog::FileMode mode)
{
    m_fileMode = mode;
}

void KvFileComboBox::setTitle(const QString& title)
{
    m_title = title;
}

void KvFileComboBox::setNameFilter(const QString& filter)
{
    m_nameFilter = filter;
}

void KvFileComboBox::setDefaultDirectory(const QString& dir)
{
    // The initial "." doubles as the mark for not set yet.
    if (m_directory == QLatin1String("."))
        m_directory = dir;
}

void KvFileComboBox::setOption(QFileDialog::Option option)
{
    // Holds a single option, so a second call replaces the first.
    m_option = option;
    m_optionSet = true;
}

void KvFileComboBox::mousePressEvent(QMouseEvent* event)
{
    // The box's own list never drops down: a left press chooses, anything else is ignored.
    if (event->button() == Qt::LeftButton)
        choosePath();
}

void KvFileComboBox::choosePath()
{
    auto* dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    dialog->setFileMode(m_fileMode);
    if (m_optionSet)
        dialog->setOption(m_option, true);
    if (!m_nameFilter.isEmpty())
        dialog->setNameFilter(m_nameFilter);
    dialog->setDirectory(m_directory);
    // Declared outside the shell's block so that it outlives the views, which do not own their
    // delegate.
    KvItemDelegate delegate;
    const auto views = dialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        view->setItemDelegate(&delegate);

    QStringList chosen;
    int result = 0;
    {
        // The shell owns the file dialog and deletes it with itself, after the choice was read.
        Dialog_Base shell(dialog, m_title, nullptr);
        result = shell.exec();
        chosen = dialog->selectedFiles();
    }
    if (result != 1 || chosen.isEmpty())
        return;

    const QString path = chosen.first();
    insertItem(0, path);
    setCurrentIndex(0);
    const QFileInfo info(path);
    // A folder is itself the next start, a file gives its parent: /a/b.txt leads to /a.
    m_directory = info.isDir() ? path : info.absolutePath();
    Q_EMIT currentTextChanged();
}
