// CaPrueba: a throwaway certificate authority made with the openssl command in a temporary
// folder, with a server certificate for 127.0.0.1 signed by it, and a second, unrelated
// authority whose certificate no client should trust. Removed with the object.
#pragma once

#include <QString>
#include <QTemporaryDir>

class CaPrueba {
 public:
  CaPrueba();
  // False (with error()) when openssl is missing or failed.
  bool valida() const { return valida_; }
  const QString& error() const { return error_; }

  QString ca() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  QString certificado() const { return dir_.filePath(QStringLiteral("hub.pem")); }
  QString clave() const { return dir_.filePath(QStringLiteral("hub.key")); }
  // A certificate for 127.0.0.1 signed by the other authority, and its key.
  QString certificadoAjeno() const { return dir_.filePath(QStringLiteral("ajeno.pem")); }
  QString claveAjena() const { return dir_.filePath(QStringLiteral("ajeno.key")); }

 private:
  bool openssl(const QStringList& argumentos);
  bool firmar(const QString& nombre, const QString& ca);

  QTemporaryDir dir_;
  bool valida_ = false;
  QString error_;
};
