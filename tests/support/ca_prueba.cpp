/*
 * Builds a disposable certificate authority set by running the openssl command in a temporary
 * folder. The constructor writes an extension file, makes two self-signed authorities, then has
 * firmar create and sign one leaf certificate under each. Every step runs through openssl(), which
 * records the first failure in error_; any failure stops construction early and leaves valida_
 * false.
 */
#include "support/ca_prueba.h"

#include <QFile>
#include <QProcess>

namespace {

// EC keys: quick to make, so each test can have its own authority.
const QStringList kClaveNueva = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

}  // namespace

CaPrueba::CaPrueba() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  QFile ext(dir_.filePath(QStringLiteral("servidor.ext")));
  if (!ext.open(QIODevice::WriteOnly) ||
      ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0) {
    error_ = QStringLiteral("cannot write %1").arg(ext.fileName());
    return;
  }
  ext.close();
  // Two self-signed authorities, valid for two days; on the first failed openssl run the
  // constructor returns with error_ already set and valida_ still false.
  for (const QString& ca : {QStringLiteral("ca"), QStringLiteral("ca-ajena")}) {
    if (!openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kClaveNueva +
                 QStringList{QStringLiteral("-keyout"), dir_.filePath(ca + QStringLiteral(".key")), QStringLiteral("-out"),
                             dir_.filePath(ca + QStringLiteral(".pem")), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Tamsel test authority ") + ca}))
      return;
  }
  // The && stops at the first failure, so the second leaf is signed only if the first one was, and
  // error_ describes that single failure.
  valida_ = firmar(QStringLiteral("hub"), QStringLiteral("ca")) && firmar(QStringLiteral("ajeno"), QStringLiteral("ca-ajena"));
}

bool CaPrueba::firmar(const QString& nombre, const QString& ca) {
  const QString csr = dir_.filePath(nombre + QStringLiteral(".csr"));
  return openssl(QStringList{QStringLiteral("req")} + kClaveNueva +
                 QStringList{QStringLiteral("-keyout"), dir_.filePath(nombre + QStringLiteral(".key")), QStringLiteral("-out"), csr,
                             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
         openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                  dir_.filePath(ca + QStringLiteral(".pem")), QStringLiteral("-CAkey"), dir_.filePath(ca + QStringLiteral(".key")),
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), dir_.filePath(nombre + QStringLiteral(".pem")),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), dir_.filePath(QStringLiteral("servidor.ext"))});
}

bool CaPrueba::openssl(const QStringList& argumentos) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), argumentos);
  // A run fails if it does not finish within 30 seconds, crashes, or exits nonzero; because the
  // channels are merged, readAll returns stderr and stdout together in the message.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = QStringLiteral("openssl %1 failed: %2 %3")
                 .arg(argumentos.join(QLatin1Char(' ')), p.errorString(), QString::fromLocal8Bit(p.readAll()));
    return false;
  }
  return true;
}
