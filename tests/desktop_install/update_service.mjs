// A loopback stand-in for the update service at the very address a program is built with (the
// packaged program takes no other): the program reaches it through an HTTPS proxy (`proxyUrl`)
// that tunnels to that host only, and its certificate, made at start, is for that host's name
// (`caFile`: the program trusts it once the system's trust store is that file). It offers one
// release, `version`, whose package is `packageBytes`, signed by no key the program knows.
// Every request is recorded as "<method> <path>"; a tunnel to any other place is refused.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import path from "node:path";

const listen = (server) => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
const close = (server) => {
  server.closeAllConnections?.();
  return new Promise((resolve) => server.close(resolve));
};

export class UpdateService {
  constructor({ endpoint, version, packageBytes, folder }) {
    const address = new URL(endpoint);
    this.host = address.hostname;
    this.port = Number(address.port || 443);
    this.releasePath = address.pathname;
    this.version = version;
    this.packageBytes = packageBytes;
    this.folder = folder;
    this.requests = [];
    this.refusedTunnels = [];
    this.sockets = new Set();
  }

  async start() {
    const key = path.join(this.folder, "service-key.pem");
    this.caFile = path.join(this.folder, "service-cert.pem");
    execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
      "-keyout", key, "-out", this.caFile, "-days", "2", "-subj", `/CN=${this.host}`, "-addext", `subjectAltName=DNS:${this.host}`],
    { stdio: ["ignore", "ignore", "pipe"] });
    this.service = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(this.caFile) }, (req, res) => this.answer(req, res));
    this.servicePort = await listen(this.service);

    this.proxy = http.createServer((req, res) => res.writeHead(405).end());
    this.proxy.on("connect", (req, client) => {
      if (req.url !== `${this.host}:${this.port}`) {
        this.refusedTunnels.push(req.url);
        client.end("HTTP/1.1 403 Forbidden\r\n\r\n");
        return;
      }
      const upstream = net.connect(this.servicePort, "127.0.0.1", () => {
        client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
        upstream.pipe(client);
        client.pipe(upstream);
      });
      for (const socket of [client, upstream]) {
        this.sockets.add(socket);
        socket.on("close", () => this.sockets.delete(socket));
        socket.on("error", () => (socket === client ? upstream : client).destroy());
      }
    });
    this.proxyUrl = `http://127.0.0.1:${await listen(this.proxy)}`;
  }

  answer(req, res) {
    const url = new URL(req.url, `https://${this.host}`);
    this.requests.push(`${req.method} ${url.pathname}`);
    if (url.pathname === this.releasePath) {
      // The platform the program asks for is the one offered.
      const platform = `${url.searchParams.get("target")}-${url.searchParams.get("arch")}`;
      const manifest = {
        version: this.version,
        notes: `Release ${this.version}`,
        pub_date: "2026-01-01T00:00:00Z",
        platforms: { [platform]: { url: `https://${this.host}/package.bin`, signature: Buffer.from("signed by no key of the program").toString("base64") } },
      };
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
    } else if (url.pathname === "/package.bin") {
      res.writeHead(200, { "Content-Type": "application/octet-stream" }).end(this.packageBytes);
    } else {
      res.writeHead(404).end();
    }
  }

  async stop() {
    for (const socket of this.sockets) socket.destroy();
    await Promise.all([close(this.proxy), close(this.service)]);
  }
}
