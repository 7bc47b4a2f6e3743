#pragma once

#include <QString>

#include <functional>

class QWidget;

// The question before closing a tab or a window whose pages still show video: a confirm box
// in a modal dialog shell. True only for yes.
class KvCloseQuestion
{
public:
    using Asker = std::function<bool(QWidget* parent, const QString& message)>;

    static bool ask(QWidget* parent, const QString& message);

    // Replaces the dialog (tests answer without a modal loop); an empty asker restores it.
    static void setAsker(Asker asker);
};
