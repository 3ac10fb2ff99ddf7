/*
 * Picks the lookup URL and local server address a session uses: an override held in one
 * mutex-guarded record shared by all callers, then, for the lookup only, a loopback http URL from
 * the environment, then the fixed values. setLoopbackOverride fills the record only when both
 * hosts are loopback, and clearOverride empties it so readers fall back again.
 */
#include "session/remotesupportendpoints.h"

#include <QHostAddress>
#include <QMutex>

namespace {

struct Override
{
    QMutex mutex;
    QUrl lookup;
    QString localServer;
};

Override & override()
{
    static Override instance;
    return instance;
}

} // namespace

namespace RemoteSupportEndpoints {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Text that does not parse as an address, such as any name but localhost, gives a null address
    // and so counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl lookupUrl()
{
    {
        // The lock covers only reading the override; the environment is read after it is released.
        QMutexLocker lock(&override().mutex);
        if (override().lookup.isValid())
            return override().lookup;
    }
    const QUrl fromEnvironment(qEnvironmentVariable("VY_REMOTE_SUPPORT_LOOKUP"));
    if (fromEnvironment.isValid() && fromEnvironment.scheme() == QLatin1String("http")
        && isLoopbackHost(fromEnvironment.host()))
        return fromEnvironment;
    return QUrl(QLatin1String(PublicLookupUrl));
}

QString localServerAddress()
{
    QMutexLocker lock(&override().mutex);
    // An empty local server means no override is set.
    return override().localServer.isEmpty() ? QString::fromLatin1(FixedLocalServerAddress)
                                            : override().localServer;
}

bool setLoopbackOverride(const QUrl &lookup, const QString &localServer)
{
    if (!lookup.isValid() || !isLoopbackHost(lookup.host()) || !isLoopbackHost(localServer))
        return false;
    QMutexLocker lock(&override().mutex);
    override().lookup = lookup;
    override().localServer = localServer;
    return true;
}

void clearOverride()
{
    QMutexLocker lock(&override().mutex);
    override().lookup.clear();
    override().localServer.clear();
}

} // namespace RemoteSupportEndpoints
