#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class tabSystemHistory;
}

// The system history of the display, C1 and C2: one flat tree per unit, side by side.
class tabSystemHistory : public QWidget
{
    Q_OBJECT

public:
    explicit tabSystemHistory(QWidget *parent = nullptr);
    ~tabSystemHistory() override;

private:
    std::unique_ptr<Ui::tabSystemHistory> ui;
};
