// RegistroSitiosPostgres: the register of sites and operators in the tables SITIOS and
// OPERADORES of the hub's PostgreSQL database (made by the store's schema upgrades).
#pragma once

#include "hub/registro_sitios.h"

namespace hub {

class ConexionPG;

class RegistroSitiosPostgres : public RegistroSitios {
 public:
  explicit RegistroSitiosPostgres(ConexionPG& conn) : conn_(conn) {}

  QList<SitioHub> sitios() override;
  std::optional<SitioHub> buscarSitio(const QString& idSyA) override;
  ConsultaSitio consultarSitio(const QString& idSyA) override;
  bool revocarSitio(qint64 id) override;
  bool haySitios() override;
  QList<OperadorHub> operadores() override;
  bool revocarOperador(qint64 id) override;
  void anotarVistos(const QList<VistoSitio>& vistos) override;

 protected:
  qint64 insertarSitio(const QString& idSyA, const QString& nombre, const QString& hash) override;
  bool cambiarClaveSitio(qint64 id, const QString& hash) override;
  qint64 insertarOperador(const QString& nombre, const std::function<QString(qint64 id)>& hashPara) override;
  std::optional<OperadorHub> buscarOperador(qint64 id) override;
  void guardarError(const QString& idSyA, const QString& texto) override;

 private:
  ConexionPG& conn_;
};

}  // namespace hub
