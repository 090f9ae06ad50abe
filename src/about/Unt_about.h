#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's name and version, help and close.
class Tfrm_About : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_About(QWidget* owner = nullptr);

    void btn_HelpClick();
    void btn_CloseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* img_Icon;
    QLabel* lbl_Name;
    QLabel* lbl_Version;
    QPushButton* btn_Help;
    QPushButton* btn_Close;
};

// Shows the About box modally; the tray menu and the tool windows' help menus
// call this.
void ShowAboutBox(QWidget* parent);
