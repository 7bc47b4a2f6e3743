#pragma once

#include <QString>

// Values of the mail service that an edition runs for its recorders, kept with the installation
// rather than in the code.
class EmailServiceSettings
{
public:
    // The SMTP host that the e-mail pages enter when the operator picks the edition's own mail
    // service. Read from the user settings file, falling back to the factory defaults beside
    // the executable.
    static QString editionSmtpHost();
};
