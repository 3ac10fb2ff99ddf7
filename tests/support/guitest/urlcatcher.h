#ifndef URLCATCHER_H
#define URLCATCHER_H

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Catches what the program hands to QDesktopServices::openUrl, so that a test sees the web pages
// and folders the program would open instead of a browser or file manager appearing.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QStringList &schemes
                        = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                           QStringLiteral("mailto")},
                        QObject *parent = nullptr);
    ~UrlCatcher() override;

    QList<QUrl> urls() const { return m_urls; }

signals:
    void caught(const QUrl &url);

public slots:
    void handleUrl(const QUrl &url);

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};

#endif // URLCATCHER_H
