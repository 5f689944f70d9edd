/*
 * Looks up parties in TERCEROS by telephone, by document or by this business's own document, and
 * finds or creates a delivery customer, queuing the resulting party row for the other sites. It
 * also applies branch records to SucYAgen and user records to PW. Lookups first read only the key
 * and then load the full party through the entity loader. Branch and user records both depend on a
 * party that already exists locally: the own party for a branch, the party with the record's
 * document for a user.
 */
#include "apply/operaciones_terceros.h"

#include "apply/campos_registro.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registro_cambio.h"
#include "queue/tablas_registro.h"

namespace {

using campos::texto;

// Callers trim before calling, so a value of only spaces also falls back, for example "  " trims
// to "" and is stored as "No Definido".
QString oDefecto(const QString& v, const QString& siVacio) { return v.isEmpty() ? siVacio : v; }

// Dates the record does not carry are written as the zero date, as the program writes them.
Variant fechaORaiz(const QDateTime& f) { return f.isValid() ? Variant(f) : Variant(QDateTime(vb::fechaBase(), QTime(0, 0))); }


}  // namespace

OperacionesTerceros::OperacionesTerceros(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador,
                                         Reloj& reloj)
    : dao_(dao), cola_(cola), cargador_(cargador), reloj_(reloj) {}

bool OperacionesTerceros::existeSucursal(const QString& idCliente, const QString& idSyA) {
  // Both values are bound as parameters; the row set is only tested for emptiness and then closed.
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM SucYAgen WHERE idcliente = ? AND idSyA = ?"),
                       {Variant(idCliente), Variant(idSyA)});
  const bool existe = !DAO_Conexion::RsVacio(rs);
  DAO_Conexion::CerrarRs(rs);
  return existe;
}

int32_t OperacionesTerceros::idTerceroPorDocumento(const QString& documento) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT IDTERCERO FROM TERCEROS WHERE IDDOCUMENTO = ?"), {Variant(documento)});
  // 0 stands for "no party", so a party stored with key 0 would read as missing.
  const int32_t id = DAO_Conexion::RsVacio(rs) ? 0 : vb::CLng(rs->value(QStringLiteral("idTercero")));
  DAO_Conexion::CerrarRs(rs);
  return id;
}

// Two steps: the key from the first party whose Telefono1 matches, then the full entity from the
// loader; when several parties share the telephone, the query decides which one is used.
EntTercero OperacionesTerceros::getTerceroPorTelefono(const QString& telefono) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = ?"), {Variant(telefono)});
  const int32_t id = DAO_Conexion::RsVacio(rs) ? 0 : vb::CLng(rs->value(QStringLiteral("idTercero")));
  DAO_Conexion::CerrarRs(rs);
  return id != 0 ? cargador_.getTercero(id) : EntTercero{};
}

EntTercero OperacionesTerceros::getTerceroPorDocumento(const QString& documento) {
  const int32_t id = idTerceroPorDocumento(documento);
  return id != 0 ? cargador_.getTercero(id) : EntTercero{};
}

EntTercero OperacionesTerceros::getTerceroPropio() {
  // The document comes from the environment variable "Numero Identificacion"; if no party has it,
  // the result is an empty entity with IdTercero 0.
  const int32_t id = idTerceroPorDocumento(dao_.getVariableEntorno(QStringLiteral("Numero Identificacion")));
  return id != 0 ? cargador_.getTercero(id) : EntTercero{};
}

int32_t OperacionesTerceros::setTerceroDomicilio(const EntTercero& datosCliente) {
  // Checked before any query, so an empty name opens nothing, writes nothing and queues nothing.
  if (datosCliente.Nombre.isEmpty()) return 0;
  auto rs = dao_.QueryUpdate(QStringLiteral("select * from Terceros where telefono1 = '") +
                             DAO_Conexion::ValidarSql(datosCliente.Telefono1) + QStringLiteral("'"));
  // The call raises error 3704 instead of returning a partial result when the updatable row set
  // could not be opened.
  if (!rs->isOpen()) errores::lanzar(3704, QStringLiteral("No se pudo abrir TERCEROS"));
  int32_t id = 0;
  // An existing party keeps every other column: only Nombre, Direccion and Mail are replaced, and
  // Direccion and Mail get a trailing space, for example "calle 5" is stored as "CALLE 5 ".
  if (!DAO_Conexion::RsVacio(rs)) {
    rs->setValue(QStringLiteral("Nombre"), vb::Trim(datosCliente.Nombre).toUpper());
    rs->setValue(QStringLiteral("Direccion"), datosCliente.Direccion.toUpper() + QLatin1Char(' '));
    rs->setValue(QStringLiteral("Mail"), datosCliente.Mail.toLower() + QLatin1Char(' '));
    rs->update();
    id = vb::CLng(rs->value(QStringLiteral("idTercero")));
  } else {
    const EntTercero& d = datosCliente;
    db::Recordset& n = *rs;
    n.addNew();
    // A key is written only when the caller supplies a positive one; otherwise the column is left
    // for the database to fill.
    if (d.IdTercero > 0) n.setValue(QStringLiteral("idTercero"), Variant(d.IdTercero));
    // The document is cut to its first 15 characters before uppercasing; the telephones below are
    // cut to 20 characters and then trimmed.
    n.setValue(QStringLiteral("IdDocumento"), vb::Left(d.IdDocumento, 15).toUpper());
    n.setValue(QStringLiteral("Nombre"), vb::Trim(d.Nombre).toUpper());
    n.setValue(QStringLiteral("representante"), oDefecto(vb::Trim(d.representante).toUpper(), QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("TipoDocumento"), oDefecto(vb::Trim(d.TipoDocumento), QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("Persona"), oDefecto(d.Persona, QStringLiteral("No definido")));
    n.setValue(QStringLiteral("GranContribuyente"), Variant(d.GranContribuyente));
    n.setValue(QStringLiteral("Autorretenedor"), Variant(d.Autorretenedor));
    n.setValue(QStringLiteral("regimen"), oDefecto(d.regimen, QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("Direccion"), d.Direccion.toUpper() + QLatin1Char(' '));
    n.setValue(QStringLiteral("Ciudad"), oDefecto(d.Ciudad, QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("Telefono1"), oDefecto(vb::Trim(vb::Left(d.Telefono1, 20)), QStringLiteral("No Definifo")));
    n.setValue(QStringLiteral("Telefono2"), oDefecto(vb::Trim(vb::Left(d.Telefono2, 20)), QStringLiteral("No Definifo")));
    n.setValue(QStringLiteral("Mail"), oDefecto(d.Mail, QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("Sangre"), Variant(d.Sangre));
    n.setValue(QStringLiteral("Comentarios"), oDefecto(d.Comentarios, QStringLiteral("No Definido")));
    n.setValue(QStringLiteral("idCliente"), Variant(d.idCliente));
    n.setValue(QStringLiteral("FNacimiento"), fechaORaiz(d.FNacimiento));
    n.setValue(QStringLiteral("FRetiro"), fechaORaiz(d.FRetiro));
    // The entry date is always the clock's current time, never a value from the record.
    n.setValue(QStringLiteral("FIngreso"), Variant(reloj_.ahora()));
    n.setValue(QStringLiteral("Proveedor"), Variant(d.Proveedor));
    n.setValue(QStringLiteral("cliente"), Variant(d.cliente));
    n.setValue(QStringLiteral("empleado"), Variant(d.empleado));
    n.setValue(QStringLiteral("Socio"), Variant(d.Socio));
    n.setValue(QStringLiteral("Otro"), Variant(d.Otro));
    n.update();
    // The key this connection just saved, not the newest party: the point-of-sale program
    // may add parties meanwhile.
    id = vb::CLng(n.value(QStringLiteral("idTercero")));
  }
  DAO_Conexion::CerrarRs(rs);

  // The row is read again in full after closing the updatable set, so the queued image carries
  // every stored column, including defaults and the key, for both the update and the create paths.
  auto fila = dao_.consultaDatos(QStringLiteral("SELECT * FROM TERCEROS WHERE IDTercero = ") + QString::number(id));
  // Both paths are queued with the "alta" function, so an updated party is sent like a new one.
  cola_.setComunicacionSucursales(*fila, tablaRegistro::kTerceros,
                                  QLatin1String(registroCambio::kFuncionAlta));
  DAO_Conexion::CerrarRs(fila);
  return id;
}

OperacionesTerceros::Propio OperacionesTerceros::idYDocumentoPropio() {
  // Same lookup as getTerceroPropio, but it reads only the two columns written into a branch row
  // and loads no entity.
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT IDTERCERO, IDDOCUMENTO FROM TERCEROS WHERE IDDOCUMENTO = ?"),
                          {Variant(dao_.getVariableEntorno(QStringLiteral("Numero Identificacion")))});
  Propio p;
  // With no own party, the branch is still written, with key 0 and an empty document.
  if (!DAO_Conexion::RsVacio(rs)) {
    p.IdTercero = vb::CLng(rs->value(QStringLiteral("idTercero")));
    p.IdDocumento = texto(*rs, QStringLiteral("IdDocumento"));
  }
  DAO_Conexion::CerrarRs(rs);
  return p;
}

void OperacionesTerceros::aplicarSucursal(const db::Recordset& registro) {
  // Records whose Funcion is anything other than "alta" are ignored without a console line.
  if (texto(registro, QStringLiteral("Funcion")) != QLatin1String(registroCambio::kFuncionAlta)) return;
  // Only the business's own party key and document are written: no need to load the party.
  const Propio propio = idYDocumentoPropio();
  const QString idSyA = texto(registro, QStringLiteral("Campo4"));
  const QString nombre = texto(registro, QStringLiteral("Campo5"));
  const QString direccion = texto(registro, QStringLiteral("Campo6"));
  const QString telefono = texto(registro, QStringLiteral("Campo7"));
  const QString idCliente = texto(registro, QStringLiteral("Campo8"));
  // A branch is identified by the pair (Campo8, Campo4); a record for an existing pair overwrites
  // its party, name, address and telephone.
  if (existeSucursal(idCliente, idSyA)) {
    dao_.comandoDatos(QStringLiteral("update sucyagen set Idtercero = ? , Tercero = ?,  Nombre = ? ,  Direccion = ? , "
                                     "Telefono = ?,  idCliente = ? where idCliente = ? and idSyA = ?"),
                      {Variant(propio.IdTercero), Variant(propio.IdDocumento), Variant(nombre), Variant(direccion),
                       Variant(telefono), Variant(idCliente), Variant(idCliente), Variant(idSyA)});
  } else {
    dao_.comandoDatos(QStringLiteral("insert into sucyagen (Idtercero, Tercero, IdSyA, Nombre, Direccion, Telefono, "
                                     "idCliente) values(?, ?, ?, ?, ?, ?, ?)"),
                      {Variant(propio.IdTercero), Variant(propio.IdDocumento), Variant(idSyA), Variant(nombre),
                       Variant(direccion), Variant(telefono), Variant(idCliente)});
  }
}

void OperacionesTerceros::aplicarUsuario(const db::Recordset& registro, db::Recordset& pw) {
  // The user is tied to a party through its document in Campo5, so the party must be applied
  // before the user.
  const QString documento = texto(registro, QStringLiteral("Campo5"));
  const int32_t idTercero = idTerceroPorDocumento(documento);
  // Nothing is written to PW in this case; the console line names the missing document.
  if (idTercero == 0) {
    dao_.avisos().escribirConsola(QStringLiteral("Usuario no aplicado: ningun tercero tiene el documento '") +
                                  documento + QStringLiteral("'"));
    return;
  }
  auto c = [&registro](const char* nombre) { return Variant(texto(registro, QString::fromLatin1(nombre))); };
  // Blank numbers are stored as 0: row images carry a null column as an empty field.
  auto n = [&registro](const char* nombre) { return Variant(campos::numeroOCero(registro.value(QString::fromLatin1(nombre)))); };
  const Variant nombre(vb::Trim(texto(c("Campo3"))).toUpper());
  const Variant doc(vb::Trim(documento));

  // Whether the user exists is decided by the party key alone, not by the nick or the document.
  auto existente = dao_.consultaDatos(QStringLiteral("SELECT * FROM PW WHERE IDTERCERO = ") + QString::number(idTercero));
  const bool existe = !DAO_Conexion::RsVacio(existente);
  DAO_Conexion::CerrarRs(existente);
  // A new user is inserted through the caller's open row set, with its password taken from Campo4.
  if (!existe) {
    pw.addNew();
    pw.setValue(QStringLiteral("idTercero"), Variant(idTercero));
    pw.setValue(QStringLiteral("acceso"), c("Campo7"));
    pw.setValue(QStringLiteral("Base"), n("Campo11"));
    pw.setValue(QStringLiteral("labor"), c("Campo8"));
    pw.setValue(QStringLiteral("lugar"), c("Campo9"));
    pw.setValue(QStringLiteral("Nick"), c("Campo6"));
    pw.setValue(QStringLiteral("Nombre"), nombre);
    pw.setValue(QStringLiteral("Documento"), doc);
    pw.setValue(QStringLiteral("IdEmpleado"), n("Campo2"));
    pw.setValue(QStringLiteral("Direccion"), c("Campo16"));
    pw.setValue(QStringLiteral("Telefono"), c("Campo17"));
    pw.setValue(QStringLiteral("pw"), c("Campo4"));
    // An empty Campo10 leaves Fecha to the table's default instead of writing an empty value.
    if (!campos::esVacio(c("Campo10"))) pw.setValue(QStringLiteral("Fecha"), c("Campo10"));
    pw.update();
    return;
  }
  // An existing user keeps its password and date.
  dao_.comandoDatos(QStringLiteral("UPDATE PW SET acceso = ?, Base = ?, labor = ?, lugar = ?, Nick = ?, Nombre = ?, "
                                   "Documento = ?, IdEmpleado = ?, Direccion = ?, Telefono = ? WHERE IDTERCERO = ?"),
                    {c("Campo7"), n("Campo11"), c("Campo8"), c("Campo9"), c("Campo6"), nombre, doc, n("Campo2"),
                     c("Campo16"), c("Campo17"), Variant(idTercero)});
}
