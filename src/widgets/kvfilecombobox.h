#pragma once

#include <QComboBox>
#include <QFileDialog>

// A combo box that does not drop down a list: a left press opens a folder or file chooser in a
// dialog shell, and the chosen path becomes item 0 and the current item. Earlier choices stay
// below it.
class KvFileComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KvFileComboBox(QWidget* parent = nullptr);

    void setFileMode(QFileDialog::FileMode mode);
    void setTitle(const QString& title);
    void setNameFilter(const QString& filter);
    // Only the first directory given counts, and none once a path was chosen.
    void setDefaultDirectory(const QString& dir);
    void setOption(QFileDialog::Option option);

    QFileDialog::FileMode fileMode() const { return m_fileMode; }
    QString directory() const { return m_directory; }

Q_SIGNALS:
    // A path was chosen and is now item 0 and the current item.
    void currentTextChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void choosePath();

    QFileDialog::FileMode m_fileMode = QFileDialog::AnyFile;
    QFileDialog::Option m_option = QFileDialog::Option();
    QString m_title;
    QString m_nameFilter;
    QString m_directory = QStringLiteral(".");
    bool m_optionSet = false;
};
