// Keys of the hub's sites and operators: made at random, shown once, stored only as an
// Argon2id hash (libargon2, the reference implementation), checked against that hash.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace hub {

// A new key: 32 random bytes from the system's generator as 43 characters of unpadded
// base64url, so that it travels unchanged in a header or a URL.
QString nuevaClave();

// The Argon2id hash of clave in the library's encoded form (salt and costs included).
// Raises ErrorVB when the library fails (out of memory).
QString hashClave(const QString& clave);

// True when clave matches the encoded hash; false for any other key or a damaged hash.
bool verificarClave(const QString& clave, const QString& hash);

// The SHA-256 of clave, hex: lets the server remember a verified key without keeping it.
QByteArray huellaClave(const QString& clave);

}  // namespace hub

namespace hub {

// Remembers which keys have been checked against which stored hash, so that an agent's
// request every second does not pay for an Argon2 check each time. An entry holds only the
// SHA-256 of the key and is found by the stored hash, so a rotated or revoked key (a new or
// empty hash) is never taken from memory.
class VerificadorClaves {
 public:
  static constexpr int kEntradasMaximas = 4096;
  bool verificar(const QString& clave, const QString& hash);

 private:
  QHash<QString, QByteArray> verificadas_;
};

}  // namespace hub
