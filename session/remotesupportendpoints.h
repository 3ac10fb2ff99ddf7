#pragma once

#include <QString>
#include <QUrl>

// Where a remote-support session goes. The public-address lookup answers an HTTP GET with the
// caller's public address as plain text; when that address is the configured server's own, the
// user sits on the server's network and the session uses the server's fixed address there.
// These values never change once users rely on them.
//
// Tests point the session at loopback addresses through setLoopbackOverride. A person trying a
// session by hand against the fake support server may name a loopback lookup URL in
// VY_REMOTE_SUPPORT_LOOKUP; anything else in that variable is ignored.
namespace RemoteSupportEndpoints {

constexpr char PublicLookupUrl[] = "https://api.ipify.org";
constexpr char FixedLocalServerAddress[] = "192.168.1.200";
constexpr quint16 ServerPort = 6308;

// The lookup URL and local server address in force.
QUrl lookupUrl();
QString localServerAddress();

// Replaces both for the rest of the process; refused (false) unless both are loopback.
bool setLoopbackOverride(const QUrl &lookup, const QString &localServer);
void clearOverride();

bool isLoopbackHost(const QString &host);

} // namespace RemoteSupportEndpoints
