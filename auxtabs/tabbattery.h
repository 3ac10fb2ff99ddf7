#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class tabBattery;
}

// One flat tree for each of the two batteries, one above the other.
class tabBattery : public QWidget
{
    Q_OBJECT

public:
    explicit tabBattery(QWidget *parent = nullptr);
    ~tabBattery() override;

private:
    std::unique_ptr<Ui::tabBattery> ui;
};
