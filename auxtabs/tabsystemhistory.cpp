/*
 * Sets up the system history page's trees from its generated form, nothing more.
 */
#include "tabsystemhistory.h"

#include "ui_tabsystemhistory.h"

tabSystemHistory::tabSystemHistory(QWidget *parent) : QWidget(parent), ui(new Ui::tabSystemHistory)
{
    ui->setupUi(this);
}

tabSystemHistory::~tabSystemHistory() = default;
