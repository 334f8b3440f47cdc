#pragma once

#include "sshagentclient.h"

#include <QByteArray>
#include <QString>

// Hands a passphrase-protected OpenSSH key to the agent through OpenSSH's
// own ssh-add, which knows the key ciphers and their key derivation. The
// key reaches it through a pipe it opens as /dev/fd/3, the passphrase
// through a pipe on its standard input: neither is ever in a file or on a
// command line. False with the reason (a wrong passphrase, no agent, no
// ssh-add).
bool AddKeyThroughSshAdd(const QByteArray& keyText, const QByteArray& passphrase,
                         const TAgentConstraints& constraints, const QString& socket, QString& why);
