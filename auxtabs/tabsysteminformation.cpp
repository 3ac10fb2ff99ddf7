/*
 * Sets up the system information page's label grid from its generated form; no code here fills the
 * values.
 */
#include "tabsysteminformation.h"

#include "ui_tabsysteminformation.h"

tabSystemInformation::tabSystemInformation(QWidget *parent)
    : QWidget(parent), ui(new Ui::tabSystemInformation)
{
    ui->setupUi(this);
}

tabSystemInformation::~tabSystemInformation() = default;
