#pragma once

#include <QWidget>

// The Events Calendar window: month grid, day list and their commands.
class Tfrm_Events : public QWidget
{
    Q_OBJECT

public:
    explicit Tfrm_Events(QWidget* owner = nullptr);
    ~Tfrm_Events() override;
};

// The live Events Calendar window, or nullptr.
extern Tfrm_Events* frm_Events;
