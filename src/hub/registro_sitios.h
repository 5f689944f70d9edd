// RegistroSitios: the hub's register of the sites allowed to sync and of the operators
// allowed to send records and read the status, with what the hub last saw of each site.
// Keys are stored only as Argon2id hashes; a new key is returned once, when it is made.
//
// Site keys are looked up by the site identifier the request names; an operator key starts
// with the operator's number and a dot ("7.xxxx"), so that one hash is checked per request.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace hub {

struct SitioHub {
  qint64 id = 0;
  QString idSyA;          // client code + branch code
  QString nombre;
  QString clave;          // the Argon2id hash; empty once revoked
  bool revocado = false;
  QString creado;         // UTC, ISO 8601
  QString ultimaPeticion; // UTC, ISO 8601; empty before the first request
  QString ultimaDireccion;
  QString ultimoError;    // what went wrong last, after its UTC time; empty when nothing did
  qint64 ultimoEntregado = 0;  // the highest hub id handed to the site in a fetch
};

struct OperadorHub {
  qint64 id = 0;
  QString nombre;
  QString clave;          // the Argon2id hash; empty once revoked
  bool revocado = false;
  QString creado;
};

// The rules (codes, keys, what is noted) live here; each store engine supplies the storage
// steps beneath them.
class RegistroSitios {
 public:
  virtual ~RegistroSitios() = default;

  // What a request needs of the register, read at once.
  struct ConsultaSitio {
    std::optional<SitioHub> sitio;  // the site, when registered
    bool haySitios = false;         // as haySitios()
  };
  // What the hub saw of one site, noted in bulk.
  struct VistoSitio {
    QString idSyA;
    QString hora;  // UTC, ISO 8601: its last request; empty when there is none to note
    QString direccion;
    qint64 ultimoEntregado = 0;  // the highest hub id a fetch handed it; 0: none to note
  };

  // Registers the site CLIENT + BRANCH (codes as the agent's database stores them) and
  // returns its key. Raises ErrorVB (13) for a bad code or a site already registered.
  QString agregarSitio(const QString& cliente, const QString& sucursal, const QString& nombre, qint64* id = nullptr);
  virtual QList<SitioHub> sitios() = 0;
  virtual std::optional<SitioHub> buscarSitio(const QString& idSyA) = 0;
  // buscarSitio and haySitios in one read.
  virtual ConsultaSitio consultarSitio(const QString& idSyA) = 0;
  // Revoking keeps the site in the register (so the hub stays in secure mode) without a
  // key: its requests are refused until the key is rotated. False for an unknown id.
  virtual bool revocarSitio(qint64 id) = 0;
  // A new key for the site, which replaces (and so revokes) the old one. Raises ErrorVB
  // (3265) for an unknown id.
  QString rotarSitio(qint64 id);
  // True once any site has been registered, revoked ones included.
  virtual bool haySitios() = 0;

  QString agregarOperador(const QString& nombre, qint64* id = nullptr);
  virtual QList<OperadorHub> operadores() = 0;
  virtual bool revocarOperador(qint64 id) = 0;
  // The operator whose number the key starts with, if any and not revoked; the caller
  // checks the key against its hash.
  std::optional<OperadorHub> operadorDeClave(const QString& clave);

  // What the hub saw: the time and address of a site's last request, its last error, the
  // highest hub id a fetch handed it.
  void anotarPeticion(const QString& idSyA, const QString& direccion);
  void anotarError(const QString& idSyA, const QString& error);
  void anotarEntrega(const QString& idSyA, qint64 ultimoIdHub);
  // Many sites' last requests and deliveries in one unit of work. Neither goes back: an
  // older time or a lower hub id than the stored one (another hub's) is not written.
  virtual void anotarVistos(const QList<VistoSitio>& vistos) = 0;

 protected:
  RegistroSitios() = default;
  // Returns the new site's number.
  virtual qint64 insertarSitio(const QString& idSyA, const QString& nombre, const QString& hash) = 0;
  // False when there is no such site.
  virtual bool cambiarClaveSitio(qint64 id, const QString& hash) = 0;
  // Inserts the operator and stores the hash hashPara gives for its number, in one unit.
  virtual qint64 insertarOperador(const QString& nombre, const std::function<QString(qint64 id)>& hashPara) = 0;
  virtual std::optional<OperadorHub> buscarOperador(qint64 id) = 0;
  virtual void guardarError(const QString& idSyA, const QString& texto) = 0;
};

}  // namespace hub
