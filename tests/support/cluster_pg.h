// ClusterPG: a throwaway PostgreSQL server for the tests, started on first use and shared by
// the tests of one program: initdb into a temporary folder (as the unprivileged "postgres"
// user when the tests run as root, since the server refuses root), a free loopback port,
// listening on 127.0.0.1 only with its socket in that folder. It is stopped and removed at
// the end of the program; a folder left by a program that died is removed by the next one.
//
//   QString motivo;
//   ClusterPG* pg = ClusterPG::compartido(&motivo);
//   ASSERT_NE(pg, nullptr) << motivo.toStdString();
//   const QString uri = pg->crearBase(&motivo);   // a new empty database
#pragma once

#include <QString>
#include <QStringList>

namespace prueba {

class ClusterPG {
 public:
  // The program's cluster; null (with the reason in motivo) when it cannot be started.
  static ClusterPG* compartido(QString* motivo);
  ~ClusterPG();

  // Creates a new, empty database and returns its URI; empty (with motivo) on failure.
  QString crearBase(QString* motivo);
  quint16 puerto() const { return puerto_; }

 private:
  ClusterPG() = default;
  bool iniciar(QString* motivo);
  // Runs a PostgreSQL program from its bin folder, as the server's user where needed; its
  // output goes to the cluster's log. True when it exits with 0.
  bool correr(const QString& programa, const QStringList& argumentos, bool comoServidor, QString* motivo);

  QString carpeta_;
  QString bin_;
  quint16 puerto_ = 0;
  bool enMarcha_ = false;
  int bases_ = 0;
};

}  // namespace prueba
