// Temporary entry point until the real start-up lands: shows that the build and the program
// folder are wired.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Orvik"));
    label.show();
    return app.exec();
}
