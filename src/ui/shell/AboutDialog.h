#pragma once

#include "app/AppServices.h"

#include <QDialog>

namespace quillmere {

// Help › "About Quillmere": the application's name and version, and links to the legal pages
// the application ships, each opening in a sheet as it does during onboarding.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(AppServices desktop, QWidget* parent = nullptr);

    // "Version 1.0.0".
    static QString versionText();
};

} // namespace quillmere
