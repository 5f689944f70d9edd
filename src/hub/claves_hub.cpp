/*
 * Creates, hashes and checks the hub's keys. nuevaClave makes a random key, hashClave encodes it
 * as an Argon2id string with a fresh salt each call, and verificarClave checks a key against that
 * string. VerificadorClaves sits in front of verificarClave and remembers, for each stored hash,
 * the SHA-256 fingerprint of a key it already accepted, so that key skips the costly check.
 */
#include "hub/claves_hub.h"

#include <argon2.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "core/errores.h"

namespace hub {

namespace {

// Costs of the hash: two passes over 19 MiB, one lane (the figures OWASP recommends for
// Argon2id). A check takes some tens of milliseconds; the server remembers verified keys.
constexpr uint32_t kPasadas = 2;
constexpr uint32_t kMemoriaKiB = 19 * 1024;
constexpr uint32_t kHilos = 1;
constexpr size_t kLongitudSal = 16;
constexpr size_t kLongitudHash = 32;
// The runtime's number for "out of memory", the only way the library fails here.
constexpr int kSinMemoria = 7;

}  // namespace

// Fills 32 random bytes as quint32 words, then encodes them as base64url without padding, giving
// 43 characters.
QString nuevaClave() {
  QByteArray bytes(32, '\0');
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                       reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashClave(const QString& clave) {
  QByteArray sal(kLongitudSal, '\0');
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(sal.data()),
                                       reinterpret_cast<quint32*>(sal.data() + sal.size()));
  const QByteArray texto = clave.toUtf8();
  const size_t largo = argon2_encodedlen(kPasadas, kMemoriaKiB, kHilos, kLongitudSal, kLongitudHash, Argon2_id);
  QByteArray codificado(static_cast<qsizetype>(largo), '\0');
  const int rc = argon2id_hash_encoded(kPasadas, kMemoriaKiB, kHilos, texto.constData(), static_cast<size_t>(texto.size()),
                                       sal.constData(), kLongitudSal, kLongitudHash, codificado.data(), largo);
  if (rc != ARGON2_OK)
    errores::lanzar(kSinMemoria, QStringLiteral("Cannot hash the key: %1").arg(QString::fromUtf8(argon2_error_message(rc))));
  return QString::fromLatin1(codificado.constData());
}

bool verificarClave(const QString& clave, const QString& hash) {
  // Refuses an empty key or a string not in Argon2id encoded form before calling the library. The
  // encoded string carries its own costs and salt.
  if (clave.isEmpty() || !hash.startsWith(QLatin1String("$argon2id$"))) return false;
  const QByteArray texto = clave.toUtf8();
  const QByteArray codificado = hash.toLatin1();
  return argon2id_verify(codificado.constData(), texto.constData(), static_cast<size_t>(texto.size())) == ARGON2_OK;
}

QByteArray huellaClave(const QString& clave) {
  return QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha256).toHex();
}

}  // namespace hub

namespace hub {

// A cache hit needs both a hash seen before and the same key's fingerprint, so a different key
// still goes through Argon2. When the cache reaches kEntradasMaximas it is emptied all at once.
bool VerificadorClaves::verificar(const QString& clave, const QString& hash) {
  if (clave.isEmpty() || hash.isEmpty()) return false;
  const QByteArray huella = huellaClave(clave);
  const auto it = verificadas_.constFind(hash);
  if (it != verificadas_.constEnd() && *it == huella) return true;
  if (!verificarClave(clave, hash)) return false;
  if (verificadas_.size() >= kEntradasMaximas) verificadas_.clear();
  verificadas_.insert(hash, huella);
  return true;
}

}  // namespace hub
