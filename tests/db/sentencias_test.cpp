// Every statement the program sends, as the program writes it, run on the schema with a
// small setup and its expected effect. Each case runs inside a transaction that is rolled
// back, so the cases share one seeded database without seeing each other.
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/errores.h"
#include "support/base_prueba.h"

namespace {

// The site code is spliced into many statements below; filters such as Destino <> S and Destino =
// S separate records this site sends from records addressed to it.
const QString S = QStringLiteral("000000000100001");  // this site
// Destination of outgoing records and acknowledgements; several statements also spell this value
// out literally, so both must stay equal.
const QString Z = QStringLiteral("000000000000000");  // the central server

// Chooses how a case runs. Comando goes through dao.comando, which returns the changed rows.
// Consulta goes through dao.Query and counts the returned rows. Actualizable goes through
// dao.QueryUpdate, which must give an updatable recordset that accepts one appended row.
enum class Tipo { Comando, Consulta, Actualizable };

// One statement under test, with its setup and its checks; casos() builds the cases fresh and they
// run in order, each undone afterwards.
struct Caso {
  // Shown by SCOPED_TRACE, so a failing expectation names its case.
  const char* nombre;
  QStringList preparacion;  // run through comando before the statement
  // For Actualizable cases this is either a bare table name or a SELECT, handed to QueryUpdate
  // unchanged.
  QString sql;
  // Bound to the statement's placeholders in order; a named placeholder used twice takes a single
  // value, as in the duplicate-movement query.
  Parametros parametros;
  Tipo tipo;
  int filas;               // rows changed (Comando) or returned (Consulta, Actualizable); -1: not checked
  QString comprobacion;    // Comando: a query whose first value must equal esperado; Consulta: a field of the first row
  // Compared by Variant equality with the first value of the check query, or with the named field
  // of a Consulta; unused when comprobacion is empty.
  Variant esperado;
};

// Six header columns plus Campo1 to Campo40 give 46 columns and 46 placeholders; valores46 must
// supply exactly that many values in the same order.
QString insert46() {
  return QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, ") +
         "Campo1, Campo2, Campo3, Campo4, Campo5, Campo6, Campo7, Campo8, Campo9, Campo10,  " +
         "Campo11, Campo12, Campo13, Campo14, Campo15, Campo16, Campo17, Campo18, Campo19, Campo20, " +
         "Campo21, Campo22, Campo23, Campo24, Campo25, Campo26, Campo27, Campo28, Campo29, Campo30, " +
         "Campo31, Campo32, Campo33, Campo34, Campo35, Campo36, Campo37, Campo38, Campo39, Campo40) " +
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

// Six header values, then Campo1 to Campo39 as "v1" to "v39" with Campo3 set to "it's" so a quote
// passes through binding, then "777" for Campo40: 6 + 39 + 1 = 46. Tabla and Enviado are passed as
// text ("22", "False"), and the "guardar recibido" check reads them back as the number 22 and
// FALSE.
Parametros valores46() {
  Parametros p = {Variant("2"), Variant("22"), Variant("000000000200001"), Variant(S), Variant("A"), Variant("False")};
  for (int i = 1; i <= 39; ++i) p.push_back(Variant(i == 3 ? QString("it's") : QString("v%1").arg(i)));
  p.push_back(Variant("777"));
  return p;
}

// The first branch takes up to 100 unsent records with a numeric Tabla that are not addressed to
// this site, not service 4 and not from origin '0'; the second adds at most one service-4 record.
// In "getComunicacion", seeded id 12 plus one service-4 row make 2 rows. The rows with Origen '0',
// a NULL Tabla, this site as destination, or already sent are all filtered out.
QString getComunicacion() {
  return QStringLiteral("SELECT top 100 * ") + "FROM COMUNICACIONES " + "WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '" + S +
         "' AND SERVICIO <> 4 and Origen <> '0' " + "ORDER BY ID " + "UNION " + "SELECT top 1  * " + "FROM COMUNICACIONES " +
         "WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '" + S + "' AND SERVICIO = 4 and Origen <> '0' ";
}

// Values are spliced in as literals, with six placeholders left for client name, phone, address,
// email, document and codigoC. The check matches '07/12/2026' with #2026/12/07#, so the date is
// read day first. Quoted numbers such as '-3' and '37815' must compare equal to -3 and 37815.
QString setCuenta() {
  return QStringLiteral("INSERT INTO ") + "comandas(CodigoAB,idmesa,nombreproducto,cantidad,fecha,mesero,nick,estado,concepto,ok, " +
         "despcoc,desp,tdc,tdm,negocio,tin,idproducto,hora, valor,detalle, imprCoc, ImprM, BImp, " +
         "Impx, ImpVr, idFactura, Tercero, Detalle2, ClienteNombre, ClienteTelefono, ClienteDireccion, ClienteEmail, Documento, codigoC) " +
         "Values ('" + "1001" + "', '" + "2002" + "', '" + "Hamburguesa" + "', '" + "-3" + "', '" + "07/12/2026" + "', '" +
         "Cliente Domicilios" + "', '" + "Cliente Domicilios" + "','" + "Pendiente" + "','Ventas','0','Y','X','0','0'," + "'" + "COCINA" +
         "','O','" + "630" + "','" + "10:30:00" + "'," + "45000" + ", " + "'" + "Sin cebolla" + "',' ' ,'C', '" + "37815" + "', '" +
         "IVA" + "', '" + "7185" + "', '" + "57" + "', " + "'" + "5" + "', '" + "0" + "', ?, ?, ?, ?, ?, ?)";
}

// Both branches count rows for the same date, reference and site, and share the single :nombre
// value. Different counts give two rows, but equal counts collapse to one under UNION. So
// "movimiento nuevo" gets a single row with ID 0, while "movimiento duplicado" gets 1 from
// movinvHOY and 0 from movinv, which makes two rows.
QString duplicadoMovimiento() {
  const QString f = "2026/12/07", rr = "RR-1", syA = "000000000200001";
  return QStringLiteral("select COUNT(*) AS ID from movinvHOY ") + "where " + "fecha = #" + f + "# AND " + "NUMERORR = '" + rr + "' AND " +
         "SyA = '" + syA + "' AND " + "NOMBRE = :nombre " + "UNION select COUNT(*) AS ID from movinv " + "where " + "fecha = #" + f +
         "# AND " + "NUMERORR = '" + rr + "' AND " + "SyA = '" + syA + "' AND " + "NOMBRE = :nombre ";
}

// Expected counts rest on the seed from SetUp plus each case's own preparacion, since every
// earlier case is undone before the next one starts.
std::vector<Caso> casos() {
  // An acknowledgement record from this site to the central server for Campo1 '777'; both the
  // duplicate check and the acknowledgement lookup reuse it as setup.
  const QString ack = "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) VALUES (0, 22, '" + S +
                      "', '" + Z + "', 'A', 0, '777')";
  // Several expectations derive from the seed. marcarEnviados expects 2 sent rows: the one seeded
  // as -1 plus id 12. setMensaje 1 expects 21: the 20 seeded messages plus the new one.
  // getMesaDomicilio 2 maps 'Barra' to 0 and drops 3005 through the 2000 to 3000 window, so the
  // maximum is 2005. PrecioUnidad 119 reads back as Variant::moneda(119 * 10000), the same scale
  // that turns 18000.0 into 180000000.
  return {
      // Site settings.
      {"getRegimen", {}, "SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE UCASE(NOMBRE) = 'REGIMEN'", {}, Tipo::Consulta, 1, "clavesys", Variant("Simplificado")},
      {"getNombreCliente", {}, "SELECT DESCRIPCION AS cliente FROM XX0100 WHERE UCASE(NOMBRE) = 'Nombre Establecimiento'", {}, Tipo::Consulta, 1, "cliente", Variant("Restaurante de Prueba")},
      {"getIpServidor", {"INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Ip Servidor Remoto', '10.1.1.1')"},
       "SELECT DESCRIPCION AS IpRemota FROM XX0100 WHERE UCASE(NOMBRE) = 'Ip Servidor Remoto'", {}, Tipo::Consulta, 1, "IpRemota", Variant("10.1.1.1")},
      {"getSyASys", {}, "SELECT DESCRIPCION AS idSyA FROM XX0100 WHERE UCASE(NOMBRE) = 'Codigo Sucursales y Agencias'", {}, Tipo::Consulta, 1, "idSyA", Variant("00001")},
      {"getFechaSys", {}, "SELECT FORMAT(FECHA, 'dd/mm/yyyy') as fech FROM COMANDAS WHERE NOMBREPRODUCTO = 'Registro de Control'", {}, Tipo::Consulta, 1, "fech", Variant("07/12/2026")},
      {"getEsTerminalCliente", {"INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Terminal Cliente', '1')"},
       "SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE NOMBRE = 'Terminal Cliente'", {}, Tipo::Consulta, 1, "clavesys", Variant("1")},
      {"getEsServidor", {"INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Servidor Uno Uno', '0')", "INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Servidor Uno Muchos', '1')"},
       "SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE NOMBRE = 'Servidor Uno Uno' Or NOMBRE = 'Servidor Uno Muchos'", {}, Tipo::Consulta, 2, "", Variant()},
      {"getVariableEntorno", {}, "select TOP 1 DESCRIPCION from XX0100 WHERE UCASE(NOMBRE) = UCASE('digitos codigo inv')", {}, Tipo::Consulta, 1, "descripcion", Variant("4")},
      {"getFechaSistema", {}, "Select * from Comandas where NombreProducto = ?", {Variant("Registro de Control")}, Tipo::Consulta, 1, "Fecha", Variant(QDate(2026, 12, 7))},
      // Change records and the queue writer.
      {"setComunicacionFila", {},
       "INSERT INTO comunicaciones (Servicio, Tabla, Origen, Destino, Funcion , Campo1, Campo2, Campo3, Campo4) VALUES (2, 6, '" + S + "', '" + Z + "', 'A','5','it''s','','') ",
       {}, Tipo::Comando, 1, "SELECT Campo2 FROM COMUNICACIONES WHERE Servicio = 2 AND Tabla = 6 AND Enviado = FALSE AND Campo1 = '5'", Variant("it's")},
      {"setSolicitudIPR", {}, "COMUNICACIONES", {}, Tipo::Actualizable, 2, "", Variant()},
      {"setSolicitudServicio", {},
       "INSERT INTO COMUNICACIONES(ORIGEN, DESTINO, SERVICIO, TABLA , Campo1, Campo2, Campo3, Campo4) VALUES ('" + S + "', '" + Z + "', 4, 20 , 'cli' , 'msg' , 'Rest' , '555' ) ",
       {}, Tipo::Comando, 1, "SELECT Campo4 FROM COMUNICACIONES WHERE SERVICIO = 4 AND Funcion IS NULL", Variant("555")},
      // Outbound batch.
      {"getComunicacion",
       {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (4, 20, '" + S + "', '" + Z + "')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (4, 20, '" + S + "', '" + Z + "')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (2, 6, '0', '" + Z + "')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (2, NULL, '" + S + "', '" + Z + "')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (2, 6, '000000000200001', '" + S + "')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Enviado) VALUES (2, 6, '" + S + "', '" + Z + "', -1)"},
       getComunicacion(), {}, Tipo::Consulta, 2, "Enviado", Variant(false)},
      {"marcarEnviados", {}, "UPDATE COMUNICACIONES SET ENVIADO = TRUE WHERE ID = 12", {}, Tipo::Comando, 1,
       "SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO = TRUE", Variant(int32_t{2})},
      {"eliminarEnviados 1",
       {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Enviado) VALUES (2, 6, '" + S + "', '0', -1)"},
       "DELETE FROM COMUNICACIONES WHERE ENVIADO = TRUE AND Destino <> '" + S + "' AND (DESTINO <> '0' AND ORIGEN <> '0') ", {}, Tipo::Comando, 1,
       "SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO = TRUE", Variant(int32_t{1})},
      {"eliminarEnviados 2",
       {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) VALUES (2, 6, '000000000200001', '" + S + "', 'x', -1)"},
       "DELETE FROM COMUNICACIONES WHERE ENVIADO = TRUE AND Destino = '" + S + "' AND FUNCION = 'X' ", {}, Tipo::Comando, 1, "", Variant()},
      // Inbound store.
      {"duplicado por Campo40", {"INSERT INTO COMUNICACIONES (Servicio, Campo40) VALUES (2, '777')"},
       "SELECT count(*) as cnt FROM COMUNICACIONES WHERE CAMPO40 = '777'", {}, Tipo::Consulta, 1, "cnt", Variant(int32_t{1})},
      {"duplicado por acuse", {ack},
       "SELECT count(*) as cnt FROM COMUNICACIONES WHERE servicio = 0 and destino = '000000000000000' and CAMPO1 = '777'", {}, Tipo::Consulta, 1, "cnt", Variant(int32_t{1})},
      {"guardar recibido", {}, insert46(), valores46(), Tipo::Comando, 1,
       "SELECT COUNT(*) FROM COMUNICACIONES WHERE Campo40 = '777' AND Tabla = 22 AND Servicio = 2 AND Enviado = FALSE AND Campo3 = 'it''s' AND Campo39 = 'v39'",
       Variant(int32_t{1})},
      {"buscar acuse", {ack},
       QStringLiteral("SELECT ID FROM COMUNICACIONES ") + "WHERE origen = '" + S + "' AND " + "destino = '000000000000000' AND " + "tabla = " + "22" +
           " AND " + "servicio = " + "0" + " AND " + "campo1 = '" + "777" + "'",
       {}, Tipo::Consulta, 1, "", Variant()},
      {"escribir acuse", {}, "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) VALUES (?, ?, ?, ?, ?, ?, ?)",
       {Variant::entero(0), Variant("22"), Variant(S), Variant(Z), Variant("A"), Variant(false), Variant("777")}, Tipo::Comando, 1,
       "SELECT Tabla FROM COMUNICACIONES WHERE Servicio = 0 AND Campo1 = '777'", Variant(int32_t{22})},
      {"setComunicacionSucursales", {}, "SELECT IDSYA FROM SUCYAGEN WHERE IDCLIENTE = '0000000001' AND IDSYA <> '00001'", {}, Tipo::Consulta, 2, "", Variant()},
      // Messages.
      {"setMensaje 1", {}, "INSERT INTO MENSAJE(mensaje, destino, origen, PRIORIDAD) VALUES ('hola', 'SERVIDOR', 'LOCAL', -2)", {}, Tipo::Comando, 1,
       "SELECT COUNT(*) FROM MENSAJE WHERE PRIORIDAD = -2 AND Fecha IS NOT NULL", Variant(int32_t{21})},
      {"setMensaje 2", {},
       "INSERT INTO COMUNICACIONES(Servicio, Tabla, Origen, Destino, Funcion, Campo1, Campo2, Campo3, Campo4) VALUES (2, 14, '" + S + "', '000000000000000', 'A', 'hola', 'CHAT', 'LOCAL', 1)",
       {}, Tipo::Comando, 1, "SELECT Campo4 FROM COMUNICACIONES WHERE Tabla = 14", Variant("1")},
      {"getListaMensajes", {}, "SELECT TOP 15 * FROM MENSAJE WHERE PRIORIDAD = -2 ORDER by ID DESC ", {}, Tipo::Consulta, 15, "id", Variant(int32_t{20})},
      // Apply pass.
      {"aplicarComunicacion",
       {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion) VALUES (2, 3, 'o', '" + S + "', 'A')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion) VALUES (2, 1, 'o', '" + S + "', 'A')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion) VALUES (2, 36, 'o', '" + S + "', 'A')",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion) VALUES (2, 2, 'o', '" + S + "', 'X')"},
       "SELECT * FROM COMUNICACIONES WHERE FUNCION <> 'X' AND DESTINO = ? AND (Tabla <> 23 and Tabla <> 27 and Tabla <> 36) ORDER BY TABLA, id",
       {Variant(S)}, Tipo::Consulta, 2, "Tabla", Variant(int32_t{1})},
      {"retirar registro", {}, "DELETE FROM COMUNICACIONES WHERE ID = ?", {Variant(int32_t{12})}, Tipo::Comando, 1, "", Variant()},
      {"purgar retirados", {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion) VALUES (2, 2, 'o', '" + S + "', 'X')"},
       "DELETE FROM COMUNICACIONES WHERE DESTINO = '" + S + "' AND FUNCION = 'X' ", {}, Tipo::Comando, 1, "", Variant()},
      {"tabla destino Mensaje", {}, "Mensaje", {}, Tipo::Actualizable, 20, "", Variant()},
      {"tabla destino MovInv", {}, "MovInv", {}, Tipo::Actualizable, 1, "", Variant()},
      {"tabla destino MovInvHoy", {}, "MovInvHoy", {}, Tipo::Actualizable, 0, "", Variant()},
      {"tabla destino SucYAgen", {}, "SucYAgen", {}, Tipo::Actualizable, 3, "", Variant()},
      {"tabla destino Productos", {}, "Productos", {}, Tipo::Actualizable, 1, "", Variant()},
      {"tabla destino Insumos", {}, "Insumos", {}, Tipo::Actualizable, 4, "", Variant()},
      {"tabla destino Rzs", {}, "Rzs", {}, Tipo::Actualizable, 0, "", Variant()},
      {"tabla destino Terceros", {}, "Terceros", {}, Tipo::Actualizable, 1, "", Variant()},
      {"tabla destino rVent", {}, "rVent", {}, Tipo::Actualizable, 0, "", Variant()},
      {"tabla destino CxPg", {}, "CxPg", {}, Tipo::Actualizable, 0, "", Variant()},
      {"tabla destino Comandas", {}, "Comandas", {}, Tipo::Actualizable, 3, "", Variant()},
      {"tabla destino ConGen", {}, "ConGen", {}, Tipo::Actualizable, 0, "", Variant()},
      {"tabla destino Pw", {}, "Pw", {}, Tipo::Actualizable, 1, "", Variant()},
      {"tabla destino Reservas", {}, "Reservas", {}, Tipo::Actualizable, 0, "", Variant()},
      // Catalogue changes.
      {"setPreparacion leer", {"insert into preparaciones values('1001')"}, "SELECT codigo FROM preparaciones WHERE Codigo = '1001'", {}, Tipo::Consulta, 1, "codigo", Variant("1001")},
      {"setPreparacion insertar", {}, "insert into preparaciones values('1001')", {}, Tipo::Comando, 1, "SELECT Codigo FROM PREPARACIONES", Variant("1001")},
      {"setCostoUEPS", {}, "UPDATE INSUMOS SET COSTO = '" + QString("1234.5") + "' WHERE CODIGO = '" + "1001" + "' ", {}, Tipo::Comando, 1,
       "SELECT Costo FROM INSUMOS WHERE Codigo = '1001'", Variant(1234.5)},
      {"insumo E", {}, "delete from insumos where Codigo = ?", {Variant("1001")}, Tipo::Comando, 1, "", Variant()},
      {"insumo A existente", {}, "UPDATE insumos SET `Nombre` = ?, `Inventario` = ?, `Categoria` = ?, `Medida` = ? WHERE Codigo = ?",
       {Variant("Papa criolla"), Variant::entero(1), Variant("Verdura"), Variant("Kilo"), Variant("1001")}, Tipo::Comando, 1,
       "SELECT Inventario FROM INSUMOS WHERE Nombre = 'PAPA CRIOLLA'", Variant::entero(1)},
      {"insumo A nuevo", {},
       QStringLiteral("INSERT INTO insumos (`Codigo`, `Nombre`, `Inventario`, `tipo`, `Categoria`, `LProduccion`, `Empaque`, `Padre`, `Medida`, `Cantidad`, `Stock`, `StockMx`, `Standar`, `Costo`, `Proveedor1`, `Proveedor2`, `Proveedor3`, `UInvF`, `UInvC`, `CantKal`, `EsProducto`, `CostoEstimado`) ") +
           "VALUES(?, ?, ?, 'PEPS', ?, 'Ninguno', 'Ninguno', ?, ?, '1', '0', '0', '0', '0', '', '', '', '01/01/2001', '0', '0', '0', '0')",
       {Variant("1301"), Variant("Tomate"), Variant("1"), Variant("Verdura"), Variant("1301"), Variant("Kilo")}, Tipo::Comando, 1,
       "SELECT COUNT(*) FROM INSUMOS WHERE Codigo = '1301' AND UInvF = #2001/01/01# AND Cantidad = 1 AND EsProducto = FALSE AND Inventario = 1 AND Padre = '1301'",
       Variant(int32_t{1})},
      {"receta asegurada", {}, "SELECT CODIGO FROM PREPARACIONES WHERE CODIGO = '" + QString("1001") + "'", {}, Tipo::Consulta, 0, "", Variant()},
      {"receta insertada", {}, "INSERT INTO PREPARACIONES VALUES('" + QString("1001") + "')", {}, Tipo::Comando, 1, "", Variant()},
      {"producto E", {}, "DELETE FROM PRODUCTOS WHERE NombreProducto = ?", {Variant("hamburguesa")}, Tipo::Comando, 1, "", Variant()},
      {"producto A existente", {},
       QStringLiteral("UPDATE PRODUCTOS SET NombreProducto = ?, Categoria = ?, Negocio = ?, Impx = ?, PrecioUnidad = ? ") + "WHERE CodigoAB = ? ",
       {Variant("Hamburguesa doble"), Variant("Comidas"), Variant("COCINA"), Variant::entero(1), Variant(18000.0), Variant("1001")}, Tipo::Comando, 1,
       "SELECT PrecioUnidad FROM PRODUCTOS WHERE CodigoAB = 1001", Variant::moneda(180000000)},
      {"producto nuevo: su insumo", {},
       "INSERT INTO insumos (Codigo, nombre, Tipo, Inventario, medida, Costo, UInvF, UInvC, Empaque, Standar, Categoria, Padre, lProduccion, CostoEstimado) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       {Variant("1401"), Variant("GASEOSA"), Variant("PEPS"), Variant::entero(0), Variant("Unidad"), Variant(0.0), Variant(QDate(2001, 1, 1)),
        Variant::entero(0), Variant("Ninguno"), Variant("Standar de Calidad"), Variant("Producto Terminado"), Variant("1401"), Variant("Ninguno"),
        Variant::entero(0)},
       Tipo::Comando, 1, "SELECT UInvF FROM INSUMOS WHERE Codigo = '1401'", Variant(QDate(2001, 1, 1))},
      {"producto nuevo", {},
       QStringLiteral("insert into productos (CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad, impx, impvr, Bloquear, Precio1, Precio2, Precio3, Precio4, Precio5, Precio6, Precio7, Precio8, Precio9 ) ") +
           "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       {Variant("1401"), Variant("Gaseosa"), Variant("Bebidas"), Variant("PRODUCCION"), Variant(3000.0), Variant("1"), Variant::entero(0), Variant(false),
        Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0), Variant(5.0), Variant(6.0), Variant(7.0), Variant(0.0), Variant(9.0)},
       Tipo::Comando, 1, "SELECT CodigoAB FROM PRODUCTOS WHERE NombreProducto = 'Gaseosa' AND Bloquear = FALSE AND impx = 1", Variant(int32_t{1401})},
      {"receta E", {"INSERT INTO RZS (Producto, Insumo) VALUES ('Hamburguesa', 'Papa')"}, "DELETE FROM RZS WHERE PRODUCTO = '" + QString("Hamburguesa") + "' ", {}, Tipo::Comando, 1, "", Variant()},
      {"existeInsumo por nombre", {}, "SELECT Nombre FROM Insumos WHERE Nombre = ?", {Variant("papa")}, Tipo::Consulta, 1, "Nombre", Variant("Papa")},
      {"existeInsumo por codigo", {}, "SELECT Nombre FROM Insumos WHERE Codigo = ?", {Variant("1001")}, Tipo::Consulta, 1, "", Variant()},
      {"existeProducto por nombre", {}, "SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?", {Variant("HAMBURGUESA")}, Tipo::Consulta, 1, "", Variant()},
      {"existeProducto por codigo", {}, "SELECT NombreProducto FROM ProductoS WHERE CodigoAB = ?", {Variant("1001")}, Tipo::Consulta, 1, "", Variant()},
      // Party changes.
      {"existeSucursal", {}, "SELECT * FROM SucYAgen WHERE idcliente = ? AND idSyA = ?", {Variant("0000000001"), Variant("00002")}, Tipo::Consulta, 1, "Nombre", Variant("Sucursal 2")},
      {"getTerceroPorTelefono", {}, "SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = '" + QString("3001234567") + "'", {}, Tipo::Consulta, 1, "idTercero", Variant(int32_t{5})},
      {"getTerceroPorDocumento", {}, "SELECT IDTERCERO FROM TERCEROS WHERE IDDOCUMENTO = ?", {Variant("900123")}, Tipo::Consulta, 1, "idTercero", Variant(int32_t{5})},
      {"getTerceroPropio", {}, "SELECT IDTERCERO FROM TERCEROS WHERE IDDOCUMENTO = '" + QString("900123") + "'", {}, Tipo::Consulta, 1, "", Variant()},
      {"sucursal existente", {},
       QStringLiteral("update sucyagen set ") + "Idtercero = ? , " + "Tercero = ?,  " + "Nombre = ? ,  " + "Direccion = ? , " + "Telefono = ?,  " +
           "idCliente = ? where idCliente = '" + "0000000001" + "' and idSyA = '" + "00002" + "'",
       {Variant(int32_t{5}), Variant("900123"), Variant("Sucursal Dos"), Variant("Calle 1"), Variant("555"), Variant("0000000001")}, Tipo::Comando, 1,
       "SELECT Nombre FROM SUCYAGEN WHERE IdSyA = '00002'", Variant("Sucursal Dos")},
      {"sucursal nueva", {},
       QStringLiteral("insert into sucyagen (Idtercero, Tercero, IdSyA, Nombre, Direccion, Telefono, idCliente) ") + "values(?, ?, ?, ?, ?, ?, ?)",
       {Variant(int32_t{5}), Variant("900123"), Variant("00004"), Variant("Sucursal 4"), Variant("Calle 4"), Variant("444"), Variant("0000000001")},
       Tipo::Comando, 1, "SELECT Idtercero FROM SUCYAGEN WHERE IdSyA = '00004'", Variant(int32_t{5})},
      {"usuario", {}, "SELECT * FROM PW WHERE IDTERCERO = " + QString::number(5), {}, Tipo::Consulta, 1, "pw", Variant("clave")},
      {"setTerceroDomicilio buscar", {}, "select * from Terceros where telefono1 = '" + QString("3001234567") + "'", {}, Tipo::Actualizable, 1, "", Variant()},
      {"setTerceroDomicilio releer", {}, "SELECT * FROM TERCEROS WHERE IDTercero = " + QString::number(5), {}, Tipo::Consulta, 1, "Nombre", Variant("CLIENTE UNO")},
      {"setTerceroDomicilio nuevo", {"INSERT INTO TERCEROS (IdDocumento, Nombre) VALUES ('1', 'NUEVO')"}, "SELECT TOP 1 * FROM TERCEROS ORDER BY IDTercero DESC", {},
       Tipo::Consulta, 1, "Nombre", Variant("NUEVO")},
      // Inventory movements.
      {"movimiento duplicado", {"INSERT INTO MOVINVHOY (Nombre, Fecha, NumeroRR, SyA) VALUES ('Papa', '07/12/2026', 'RR-1', '000000000200001')"},
       duplicadoMovimiento(), {Variant("nombre::PAPA")}, Tipo::Consulta, 2, "", Variant()},
      {"movimiento nuevo", {}, duplicadoMovimiento(), {Variant("nombre::Papa")}, Tipo::Consulta, 1, "ID", Variant(int32_t{0})},
      // Orders and accounts.
      {"comanda E", {}, "UPDATE COMANDAS SET IMPRM = 'E' WHERE idComanda = " + QString("57"), {}, Tipo::Comando, 1,
       "SELECT ImprM FROM COMANDAS WHERE IDCOMANDA = 57", Variant("E")},
      {"Impresion Cuenta", {},
       QStringLiteral("INSERT INTO COMANDAS ") + "(idmesa, nombreproducto, concepto, fecha, hora, mesero, ImprM) " + "VALUES ('" + "2002" +
           "', 'Impresion Cuenta', 'Impresion', '" + "2026-12-07" + "', '" + "10:30:00" + "', 'Cliente Domicilios', 'X')",
       {}, Tipo::Comando, 1, "SELECT fecha FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta'", Variant(QDate(2026, 12, 7))},
      {"Valor Domicilio", {},
       QStringLiteral("INSERT INTO COMANDAS ") + "(idmesa, nombreproducto, valor, concepto, fecha, hora, mesero, ImprM) " + "VALUES ('" + "2002" +
           "', 'Valor Domicilio', ?, 'Domicilio', '" + "2026-12-07" + "', '" + "10:30:00" + "', 'Cliente Domicilios', 'X')",
       {Variant(3000.0)}, Tipo::Comando, 1, "SELECT valor FROM COMANDAS WHERE nombreproducto = 'Valor Domicilio'", Variant(3000.0)},
      {"Vendedor", {}, QStringLiteral("UPDATE COMANDAS SET Mesero = ?, nick = ? ") + "WHERE idmesa = '" + "2002" + "'  AND CONCEPTO = 'Ventas' ",
       {Variant("Ana"), Variant("Ana")}, Tipo::Comando, 2, "SELECT COUNT(*) FROM COMANDAS WHERE nick = 'ana'", Variant(int32_t{2})},
      {"Detalle domicilio", {},
       QStringLiteral("UPDATE COMANDAS SET DETALLE1 = ? ") + "WHERE IDCOMANDA = (SELECT MIN(IDCOMANDA) FROM COMANDAS WHERE idmesa = '" + "2002" +
           "'  AND CONCEPTO = 'Ventas') ",
       {Variant("Timbre malo")}, Tipo::Comando, 1, "SELECT IDCOMANDA FROM COMANDAS WHERE DETALLE1 = 'Timbre malo'", Variant(int32_t{57})},
      {"getMesaDomicilio 1", {}, "SELECT TOP 1 MAX(IDMESA) AS [idMesa] FROM COMANDAS WHERE ESTADO = 'Pendiente' AND TERCERO = '" + QString("5") + "'", {},
       Tipo::Consulta, 1, "idMesa", Variant("2002")},
      {"getMesaDomicilio 2", {"INSERT INTO COMANDAS (idmesa, concepto) VALUES ('2005', 'Ventas')", "INSERT INTO COMANDAS (idmesa, concepto) VALUES ('3005', 'Ventas')",
                              "INSERT INTO COMANDAS (idmesa, concepto) VALUES ('Barra', 'Ventas')"},
       "Select max(cint(IIF(ISNUMERIC(IDMESA),IDMESA,0))) as mesa from Comandas where Concepto = 'Ventas' AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) > 2000 AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) < 3000 ",
       {}, Tipo::Consulta, 1, "mesa", Variant(int32_t{2005})},
      {"factura abierta", {}, "select top 1 idfactura from comandas where idmesa = ? and idFactura <> 0 and concepto = 'Ventas' and Estado = 'Pendiente'",
       {Variant("2002")}, Tipo::Consulta, 1, "idfactura", Variant(int32_t{57})},
      {"setCuenta", {}, setCuenta(),
       {Variant("CLIENTE UNO"), Variant("3001234567"), Variant("Calle 10"), Variant("a@b.co"), Variant("900123"), Variant("1001")}, Tipo::Comando, 1,
       "SELECT COUNT(*) FROM COMANDAS WHERE cantidad = -3 AND fecha = #2026/12/07# AND valor = 45000 AND BImp = 37815 AND idproducto = 630 AND Impx = 'IVA' AND codigoC = '1001' AND tin = 'O'",
       Variant(int32_t{1})},
      {"setCuenta releer", {}, "SELECT * FROM COMANDAS WHERE IDCOMANDA = (SELECT MAX(IDCOMANDA) FROM COMANDAS)", {}, Tipo::Consulta, 1, "IDCOMANDA", Variant(int32_t{58})},
      {"setAdicional", {},
       QStringLiteral("INSERT INTO ACOMPANAMIENTOS(IDCOMANDA, NOMBREPRODUCTO, CODPRODUCTO, ACOMPANAMIENTO, CODINSUMO, CANTIDAD, COSTO) ") + "VALUES (" + "57" +
           ", '" + "Hamburguesa" + "', " + "1001" + ", '" + "Papas fritas" + "', " + "1002" + ", '" + "3" + "' , '" + "1500" + "')",
       {}, Tipo::Comando, 1, "SELECT CANTIDAD * COSTO FROM ACOMPANAMIENTOS", Variant(4500.0)},
      {"setAdicional releer", {"INSERT INTO ACOMPANAMIENTOS (IDCOMANDA) VALUES (1)", "INSERT INTO ACOMPANAMIENTOS (IDCOMANDA) VALUES (2)"},
       "SELECT TOP 1 * FROM ACOMPANAMIENTOS ORDER BY ID DESC", {}, Tipo::Consulta, 1, "IDCOMANDA", Variant(int32_t{2})},
      // Entity loaders.
      {"getTercero", {}, "SELECT * FROM TERCEROS WHERE IDTERCERO = " + QString::number(5), {}, Tipo::Consulta, 1, "SyA", Variant(true)},
      {"getTercero sucursales", {},
       QStringLiteral("SELECT * FROM SUCYAGEN AS S INNER JOIN PSYAG AS PA ON LEFT(S.IDSYA,5) = PA.CODIGO ") + "WHERE TERCERO = '" + "900123" + "' ", {},
       Tipo::Consulta, 2, "NombreMunicipio", Variant("Medellin")},
      {"getPw", {}, "SELECT * FROM PW WHERE idtercero = " + QString::number(5), {}, Tipo::Consulta, 1, "Fecha", Variant(QDate(2026, 1, 1))},
      {"getProducto Comun", {},
       QStringLiteral("SELECT * ") + "FROM PRODUCTOS AS P INNER JOIN XX0100 AS X ON 'Impuesto'&P.IMPX = X.NOMBRE " + "WHERE CodigoAB = '" + "1001" + "' ", {},
       Tipo::Consulta, 1, "x.descripcion", Variant("IVA 19%")},
      {"getProducto otro regimen", {}, QStringLiteral("SELECT * ") + "FROM PRODUCTOS " + "WHERE CodigoAB = '" + "1001" + "' ", {}, Tipo::Consulta, 1,
       "PrecioUnidad", Variant::moneda(119 * 10000)},
      {"getInsumoPorNombre", {}, "SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?", {Variant("Papa")}, Tipo::Consulta, 1, "Codigo", Variant("1001")},
      {"getInsumoPorCodigo", {}, "SELECT * FROM INSUMOS AS I WHERE i.Codigo = ?", {Variant(int32_t{1002})}, Tipo::Consulta, 1, "nombre", Variant("Papas fritas")},
      // Credit registration.
      {"RegistrarCredito CXPG", {}, "SELECT * FROM CXPG ORDER BY IDCOMANDA", {}, Tipo::Actualizable, 0, "", Variant()},
      {"RegistrarCredito COMANCYG", {}, "COMANCYG", {}, Tipo::Actualizable, 0, "", Variant()},
      // Pending delivery orders window.
      {"getPedidosEspera", {"UPDATE COMANDAS SET estado = 'Espera' WHERE idmesa = '2002'"},
       "select idmesa from comandas where estado = 'Espera' group by idmesa ", {}, Tipo::Consulta, 1, "idmesa", Variant("2002")},
      {"getProductosEspera", {"UPDATE COMANDAS SET estado = 'Espera' WHERE idmesa = '2002'"}, "select * from comandas where estado = 'Espera' and idMesa = ? ",
       {Variant("2002")}, Tipo::Consulta, 2, "clienteNombre", Variant("CLIENTE UNO")},
      {"Confirmar", {"UPDATE COMANDAS SET estado = 'Espera' WHERE idmesa = '2002'"},
       "update COMANDAS set estado = 'Pendiente'  where idMesa = ? and estado = 'Espera' ", {Variant("2002")}, Tipo::Comando, 2, "", Variant()},
      {"Confirmar impresion", {},
       QStringLiteral("INSERT INTO COMANDAS ") + "(idmesa, nombreproducto, concepto, fecha, hora, mesero, ImprM) " +
           "VALUES (?, 'Impresion Cuenta', 'Impresion', '" + "2026-12-07" + "', '" + "10:30:00" + "', 'Cliente Domicilios', 'X')",
       {Variant("2002")}, Tipo::Comando, 1, "SELECT idmesa FROM COMANDAS WHERE concepto = 'Impresion'", Variant("2002")},
      {"Cancelar", {"UPDATE COMANDAS SET estado = 'Espera' WHERE idmesa = '2002'"},
       "update COMANDAS set estado = 'Rechazado'  where idMesa = ? and estado = 'Espera' ", {Variant("2002")}, Tipo::Comando, 2, "", Variant()},
      // Inventory maintenance.
      {"getInusmosProductosRzs", {"INSERT INTO COMUNICACIONES (Tabla, Destino) VALUES (1, '" + Z + "')", "INSERT INTO COMUNICACIONES (Tabla, Destino, Enviado) VALUES (2, '" + Z + "', -1)"},
       "SELECT TOP 50 * FROM COMUNICACIONES WHERE DESTINO = '000000000000000' AND (tabla = 1 or tabla = 2 or tabla = 3) AND ENVIADO = FALSE", {}, Tipo::Consulta, 1, "", Variant()},
      {"getInusmosProductosRzsNum", {"INSERT INTO COMUNICACIONES (Tabla, Destino) VALUES (1, '" + Z + "')", "INSERT INTO COMUNICACIONES (Tabla, Destino, Enviado) VALUES (2, '" + Z + "', -1)"},
       "SELECT count(*) as cantidad FROM COMUNICACIONES WHERE DESTINO = '000000000000000' AND (tabla = 1 or tabla = 2 or tabla = 3) AND ENVIADO = FALSE", {},
       Tipo::Consulta, 1, "cantidad", Variant(int32_t{1})},
      {"getInusmosProductosRzsNumAll", {"INSERT INTO COMUNICACIONES (Tabla, Destino) VALUES (1, '" + Z + "')", "INSERT INTO COMUNICACIONES (Tabla, Destino, Enviado) VALUES (2, '" + Z + "', -1)"},
       "SELECT count(*) as cantidad FROM COMUNICACIONES WHERE DESTINO = '000000000000000' AND (tabla = 1 or tabla = 2 or tabla = 3)", {}, Tipo::Consulta, 1,
       "cantidad", Variant(int32_t{2})},
      {"getSolicitudInusmosProductosRzs", {"INSERT INTO COMUNICACIONES (Servicio, Tabla, Destino, Enviado) VALUES (1, 3, '" + Z + "', -1)"},
       "SELECT * FROM COMUNICACIONES WHERE DESTINO = '000000000000000' AND (tabla = 1 or tabla = 2 or tabla = 3) AND SERVICIO = 1 AND ENVIADO = TRUE", {},
       Tipo::Consulta, 1, "", Variant()},
      {"setInusmosProductosRzs borrar", {"INSERT INTO COMUNICACIONES (Tabla, Destino) VALUES (1, '" + Z + "')", "INSERT INTO COMUNICACIONES (Tabla, Destino) VALUES (3, '" + S + "')"},
       "delete from comunicaciones where tabla = 1 or tabla = 2 or tabla = 3", {}, Tipo::Comando, 2, "", Variant()},
      {"instantanea insumos", {}, "SELECT * FROM INSUMOS", {}, Tipo::Consulta, 4, "", Variant()},
      {"instantanea productos", {}, "SELECT * FROM PRODUCTOS", {}, Tipo::Consulta, 1, "", Variant()},
      {"instantanea recetas", {"INSERT INTO RZS (Producto) VALUES ('Hamburguesa')"}, "SELECT * FROM RZS", {}, Tipo::Consulta, 1, "", Variant()},
      {"setSolicitudInusmosProductosRzs", {}, "delete from insumos", {}, Tipo::Comando, 4, "", Variant()},
      {"NuevoCodigo", {}, "SELECT MAX(CODIGO) AS COD FROM INSUMOS WHERE CODIGO LIKE '" + QString("12") + "%' AND NOT CODIGO = '" + "12" + "' ", {},
       Tipo::Consulta, 1, "COD", Variant("1202")},
  };
}

// Each test gets a new BasePrueba, which SetUp seeds before the test body runs, so the two tests
// never see each other's rows.
class Sentencias : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = base_.dao();
    // The seed ties tables together. Impuesto1 joins Hamburguesa's impx 1 in "getProducto Comun".
    // Tercero 5, with document 900123, owns both branches and the PW row. Id 12 is the only
    // pending change record, and the other seeded change record is already sent. The MOVINV row
    // gives Papa its 10-unit count for CorregirSaldosInventario.
    const QStringList semilla = {
        "INSERT INTO XX0100 (NOMBRE, DESCRIPCION, Vr) VALUES ('Impuesto1', 'IVA 19%', 19)",
        "UPDATE XX0100 SET DESCRIPCION = '900123' WHERE NOMBRE = 'Numero Identificacion'",
        "INSERT INTO TERCEROS (IDTERCERO, IdDocumento, Nombre, Telefono1, SyA) VALUES (5, '900123', 'CLIENTE UNO', '3001234567', TRUE)",
        "INSERT INTO PSYAG (CODIGO, NombreMunicipio, NombreDpto) VALUES ('00002', 'Medellin', 'Antioquia')",
        "INSERT INTO PSYAG (CODIGO, NombreMunicipio, NombreDpto) VALUES ('00003', 'Cali', 'Valle')",
        "INSERT INTO SUCYAGEN (Idtercero, Tercero, IdSyA, Nombre, idCliente) VALUES (5, '900123', '00002', 'Sucursal 2', '0000000001')",
        "INSERT INTO SUCYAGEN (Idtercero, Tercero, IdSyA, Nombre, idCliente) VALUES (5, '900123', '00003', 'Sucursal 3', '0000000001')",
        "INSERT INTO PW (idTercero, Nombre, Nick, pw, Fecha) VALUES (5, 'MESERO', 'mes', 'clave', '01/01/2026')",
        "INSERT INTO INSUMOS (Codigo, Nombre, Costo) VALUES ('1001', 'Papa', 100)",
        "INSERT INTO INSUMOS (Codigo, Nombre, Costo) VALUES ('1002', 'Papas fritas', 1500)",
        "INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1201', 'Sal')",
        "INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1202', 'Azucar')",
        "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Descripcion, PrecioUnidad, impx) VALUES (1001, 'Hamburguesa', 'Con queso', 119, 1)",
        "INSERT INTO COMANDAS (IDCOMANDA, idmesa, nombreproducto, concepto, estado, Tercero, idFactura, ClienteNombre) VALUES (57, '2002', 'Hamburguesa', 'Ventas', 'Pendiente', '5', 57, 'CLIENTE UNO')",
        "INSERT INTO COMANDAS (idmesa, nombreproducto, concepto, estado, Tercero, ClienteNombre) VALUES ('2002', 'Gaseosa', 'Ventas', 'Pendiente', '5', 'CLIENTE UNO')",
        "INSERT INTO COMUNICACIONES (id, Servicio, Tabla, Origen, Destino, Funcion, Enviado) VALUES (12, 2, 6, '" + S + "', '" + Z + "', 'A', 0)",
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) VALUES (2, 6, '" + S + "', '" + Z + "', 'A', -1)",
        "INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1001', 'Papa', 'Inventario', '01/12/2026', 10)",
    };
    // Seed statements run one by one through d.comando, which throws ErrorVB on failure, so a
    // broken seed stops SetUp before any case runs.
    for (const auto& s : semilla) d.comando(s);
    // Twenty messages at priority -2, bound as "m0" to "m19". getListaMensajes expects TOP 15 of
    // them with id 20 first, and "tabla destino Mensaje" expects 20 rows.
    for (int i = 0; i < 20; ++i) d.comando("INSERT INTO MENSAJE (Mensaje, PRIORIDAD) VALUES (?, -2)", {Variant(QString("m%1").arg(i))});
  }
  // Constructed with the fixture, so it exists before SetUp seeds it.
  prueba::BasePrueba base_;
};

// Every case runs against the same seeded database, and SCOPED_TRACE tags each failure with the
// case's name.
TEST_F(Sentencias, CadaSentenciaCorreConSuEfecto) {
  auto& dao = base_.dao();
  for (const Caso& c : casos()) {
    SCOPED_TRACE(c.nombre);
    // Declared inside the loop, so its scope ends with the case and, as the header says, the case
    // is rolled back. That is why "NuevoCodigo" still finds '1202' after
    // "setSolicitudInusmosProductosRzs" deleted every insumo.
    Transaccion t(dao);
    // An ErrorVB from setup or from the statement is recorded as a failure, and the loop goes on
    // with the next case.
    try {
      // Setup statements run inside the same transaction, so they are undone together with the
      // case.
      for (const auto& p : c.preparacion) dao.comando(p);
      switch (c.tipo) {
        case Tipo::Comando: {
          const int n = dao.comando(c.sql, c.parametros);
          // A negative filas skips the row-count check.
          if (c.filas >= 0) {
            EXPECT_EQ(n, c.filas);
          }
          // An empty comprobacion means only the row count is checked.
          if (!c.comprobacion.isEmpty()) {
            // The check query runs inside the open transaction, so it sees the change just made;
            // only the first column of its first row is compared.
            EXPECT_EQ(dao.Query(c.comprobacion)->fieldValue(0), c.esperado);
          }
          break;
        }
        case Tipo::Consulta: {
          auto rs = dao.Query(c.sql, c.parametros);
          if (c.filas >= 0) {
            // For example, 15 for getListaMensajes out of 20 seeded messages, or 2 for "movimiento
            // duplicado" because its UNION keeps two distinct counts.
            EXPECT_EQ(rs->recordCount(), c.filas);
          }
          // An empty result has no field to read, so it skips the value check; cases that expect
          // zero rows rely on the count alone.
          if (!c.comprobacion.isEmpty() && !DAO_Conexion::RsVacio(rs)) {
            // The field is looked up by name, including names written in a different case from the
            // statement, such as "descripcion" or "x.descripcion".
            EXPECT_EQ(rs->value(c.comprobacion), c.esperado);
          }
          break;
        }
        case Tipo::Actualizable: {
          // sql may be a bare table name or a full SELECT, as in "RegistrarCredito CXPG" with its
          // ORDER BY.
          auto rs = dao.QueryUpdate(c.sql);
          // ASSERT_TRUE returns from the whole test body on failure, so a recordset that fails to
          // open stops all remaining cases, not only this one.
          ASSERT_TRUE(rs->isOpen());
          EXPECT_TRUE(rs->updatable());
          if (c.filas >= 0) {
            EXPECT_EQ(rs->recordCount(), c.filas);
          }
          // addNew followed by update appends a row with every column left at its default, so each
          // listed table must accept such a row; the transaction removes it afterwards.
          rs->addNew();
          rs->update();
          // The count must grow by exactly one after the append. This check uses filas directly,
          // so an Actualizable case needs a real count rather than -1.
          EXPECT_EQ(rs->recordCount(), c.filas + 1);
          break;
        }
      }
    } catch (const ErrorVB& e) {
      ADD_FAILURE() << e.what();
    }
    // The collected warnings are not cleared inside the loop, so a warning raised by one case also
    // fails every later case.
    EXPECT_TRUE(base_.avisos().mensajes.empty());
  }
}

// Rebuilds each insumo's last counted date and balance, and its closing balance, through a
// temporary table AUX, running the steps in pasos in their fixed order.
TEST_F(Sentencias, CorregirSaldosInventario) {
  auto& d = base_.dao();
  // Papas fritas gets a count of 7 on 02/12; with the next insert, Papa gets a closing of 4 on
  // 05/12 on top of its seeded count of 10 on 01/12.
  d.comando("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1002', 'Papas fritas', 'Inventario', '02/12/2026', 7)");
  d.comando("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1001', 'Papa', 'Cierre', '05/12/2026', 4)");
  // Order matters here. AUX is created, filled from UltimoRegistroInventario, joined into INSUMOS
  // through CSTR (AUX.CODIGO is numeric while INSUMOS.CODIGO is compared as text), then dropped so
  // the second pass can create it again. CANTKAL is copied from UINVC before the closing overlay,
  // so items absent from SaldoInsumosUltimoCierre keep their counted balance.
  const char* pasos[] = {
      "CREATE TABLE AUX (CODIGO NUMERIC, NOMBRE TEXT, SALDO NUMERIC, U_FECHA TEXT)",
      "INSERT INTO AUX SELECT * FROM UltimoRegistroInventario",
      "UPDATE INSUMOS AS I INNER JOIN AUX AS A ON CSTR(A.CODIGO) = I.CODIGO SET I.UINVF = A.U_FECHA, I.UINVC = A.SALDO",
      "DROP TABLE AUX",
      "CREATE TABLE AUX (CODIGO NUMERIC, SALDO NUMERIC)",
      "UPDATE INSUMOS SET CANTKAL = UINVC",
      "INSERT INTO AUX SELECT CODIGO, SALDO FROM SaldoInsumosUltimoCierre",
      "UPDATE INSUMOS AS I INNER JOIN AUX AS A ON CSTR(A.CODIGO) = I.CODIGO SET I.CANTKAL = A.SALDO",
      "DROP TABLE AUX",
  };
  // Each step's text is streamed with its failure, and EXPECT_NO_THROW lets later steps still run
  // after one of them fails.
  for (const char* p : pasos) EXPECT_NO_THROW(d.comando(p)) << p;
  // Ordered by Codigo, so the first row is 1001 (Papa) and the next is 1002 (Papas fritas).
  auto rs = d.Query("SELECT Codigo, UInvF, UInvC, CantKal FROM INSUMOS ORDER BY Codigo");
  // For Papa, the 01/12 count of 10 units sets UInvF and UInvC, then the 05/12 closing of 4
  // overwrites CantKal.
  EXPECT_EQ(rs->value("UInvF"), Variant(QDate(2026, 12, 1)));
  EXPECT_EQ(rs->value("UInvC"), Variant(10.0));
  EXPECT_EQ(rs->value("CantKal"), Variant(4.0));  // the closing balance wins
  rs->moveNext();
  // For Papas fritas, the 02/12 count of 7 becomes UInvC and, with no closing row, is the value
  // copied into CantKal.
  EXPECT_EQ(rs->value("UInvF"), Variant(QDate(2026, 12, 2)));
  EXPECT_EQ(rs->value("CantKal"), Variant(7.0));  // not in the closing: keeps the count
  // A table left over from an interrupted run stops the first step.
  d.comando("CREATE TABLE AUX (CODIGO NUMERIC)");
  // comando reports the failed CREATE TABLE by throwing ErrorVB instead of returning a row count.
  EXPECT_THROW(d.comando(pasos[0]), ErrorVB);
}

}  // namespace
