/*
 * Sets up the battery tab's designer form and adds no behaviour of its own.
 */
#include "tabbattery.h"

#include "ui_tabbattery.h"

tabBattery::tabBattery(QWidget *parent) : QWidget(parent), ui(new Ui::tabBattery)
{
    ui->setupUi(this);
}

tabBattery::~tabBattery() = default;
