#ifndef IPCTRL_H
#define IPCTRL_H

#include <QFrame>

#include <array>

class QLineEdit;

// An IPv4 address entry made of four octet editors. Typing moves between the octets as a user
// expects: a full octet, a lone zero, a full stop or the arrow keys at the edges step on.
class IPCtrl : public QFrame
{
    Q_OBJECT

public:
    explicit IPCtrl(QWidget *parent = nullptr);

    // The four octets joined with "."; an empty octet gives an empty part.
    QString text() const;
    // Puts part i of the text into octet i; octets without a part are cleared.
    void setText(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalTextChanged(QLineEdit *pEdit);
    void ipChanged(QString ip);

public slots:
    void slotTextChanged(QLineEdit *pEdit);

private:
    static constexpr int octetCount = 4;

    int octetIndex(const QObject *object) const;
    void moveToNext(int index);
    void moveToPrevious(int index);

    std::array<QLineEdit *, octetCount> m_octets {};
};

#endif // IPCTRL_H
