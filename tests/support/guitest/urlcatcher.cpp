/*
 * The constructor registers handleUrl, by name, for each scheme, and the destructor unregisters
 * them. Each URL caught is kept in order and emitted.
 */
#include "tests/support/guitest/urlcatcher.h"

#include <QDesktopServices>

UrlCatcher::UrlCatcher(const QStringList &schemes, QObject *parent)
    : QObject(parent), m_schemes(schemes)
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "handleUrl");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCatcher::handleUrl(const QUrl &url)
{
    m_urls << url;
    emit caught(url);
}
