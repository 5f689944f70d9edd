// ConexionPG: one libpq connection to PostgreSQL, with statements prepared once per
// connection and parameters passed as text (never pasted into the SQL). Failures raise
// ErrorVB carrying the server's message and SQLSTATE. A connection the server dropped is
// opened again at the next statement outside a transaction.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace hub {

class ResultadoPG {
 public:
  explicit ResultadoPG(pg_result* r);
  int filas() const;
  bool nulo(int fila, int columna) const;
  QString texto(int fila, int columna) const;
  qint64 entero(int fila, int columna) const;
  int afectadas() const;  // rows changed by INSERT, UPDATE or DELETE

 private:
  struct Liberar {
    void operator()(pg_result* r) const;
  };
  std::unique_ptr<pg_result, Liberar> r_;
};

class ConexionPG {
 public:
  // Connects with a libpq connection string or URI. Raises ErrorVB when it cannot.
  explicit ConexionPG(const QString& uri);
  ~ConexionPG();
  ConexionPG(const ConexionPG&) = delete;
  ConexionPG& operator=(const ConexionPG&) = delete;

  // Runs one statement with $1.. bound to parametros (a null QString binds NULL).
  ResultadoPG ejecutar(const QString& sql, const std::vector<QString>& parametros = {});
  // Runs statements without parameters, such as a schema step.
  void ejecutarTexto(const QString& sql);

  // Set by the owner of the current transaction; while it is set a lost connection is not
  // opened again.
  void setEnTransaccion(bool si) { enTransaccion_ = si; }

  // The URI without its password, for messages.
  static QString sinClave(const QString& uri);
  // Texts as one array literal, for a parameter such as $1::text[]: every element quoted, so
  // that commas, braces, quotes and backslashes travel as they are.
  static QString arreglo(const QStringList& textos);

 private:
  void asegurarConexion();
  [[noreturn]] void fallar(const QString& que, pg_result* r);

  QString uri_;
  pg_conn* conn_ = nullptr;
  bool enTransaccion_ = false;
  std::map<QString, std::string> preparadas_;
};

}  // namespace hub
