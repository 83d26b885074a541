// A minimal WebSocket client (RFC 6455) for the inspector's loopback socket: text messages only,
// no extensions. Node's own client is still experimental on the Node versions we support.
import crypto from "node:crypto";
import net from "node:net";
import { scaled } from "./wait.mjs";

export class WebSocketClient {
  // Connects to ws://host:port/path; resolves once the server accepted the upgrade.
  static connect(url, { timeoutMs = 10_000 } = {}) {
    const { hostname, port, pathname, search } = new URL(url);
    return new Promise((resolve, reject) => {
      const socket = net.connect(Number(port), hostname);
      const key = crypto.randomBytes(16).toString("base64");
      const timer = setTimeout(() => {
        socket.destroy();
        reject(new Error(`no WebSocket answer from ${url}`));
      }, scaled(timeoutMs));
      let head = Buffer.alloc(0);
      const onData = (chunk) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf("\r\n\r\n");
        if (end < 0) return;
        clearTimeout(timer);
        socket.off("data", onData);
        const status = head.subarray(0, end).toString("latin1").split("\r\n")[0];
        if (!/^HTTP\/1\.1 101/.test(status)) {
          socket.destroy();
          return reject(new Error(`WebSocket upgrade refused by ${url}: ${status}`));
        }
        const client = new WebSocketClient(socket);
        resolve(client);
        client.receive(head.subarray(end + 4));
      };
      socket.on("data", onData);
      socket.on("error", (error) => {
        clearTimeout(timer);
        reject(error);
      });
      socket.once("connect", () => {
        socket.write(
          `GET ${pathname}${search} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
            `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
        );
      });
    });
  }

  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.fragments = [];
    this.queued = [];
    this.handler = null;
    this.onclose = () => {};
    socket.on("data", (chunk) => this.receive(chunk));
    socket.on("close", () => this.onclose());
    socket.on("error", () => {});
  }

  // Messages that arrive before a handler is set wait for it.
  set onmessage(handler) {
    this.handler = handler;
    for (const message of this.queued.splice(0)) handler(message);
  }

  deliver(message) {
    if (this.handler) this.handler(message);
    else this.queued.push(message);
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const fin = (this.buffer[0] & 0x80) !== 0;
      const opcode = this.buffer[0] & 0x0f;
      const masked = (this.buffer[1] & 0x80) !== 0;
      let length = this.buffer[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      const maskAt = at;
      if (masked) at += 4;
      if (this.buffer.length < at + length) return;
      let payload = this.buffer.subarray(at, at + length);
      if (masked) payload = payload.map((byte, i) => byte ^ this.buffer[maskAt + (i % 4)]);
      this.buffer = this.buffer.subarray(at + length);
      if (opcode === 0x8) return this.close();
      if (opcode === 0x9) this.sendFrame(0xa, payload);
      if (opcode === 0x1 || opcode === 0x0) {
        this.fragments.push(Buffer.from(payload));
        if (fin) {
          const text = Buffer.concat(this.fragments).toString("utf8");
          this.fragments = [];
          this.deliver({ data: text });
        }
      }
    }
  }

  sendFrame(opcode, payload) {
    const mask = crypto.randomBytes(4);
    const length = payload.length;
    const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length]) : length < 65536 ? Buffer.alloc(4) : Buffer.alloc(10);
    if (length >= 126 && length < 65536) {
      head[0] = 0x80 | opcode;
      head[1] = 0x80 | 126;
      head.writeUInt16BE(length, 2);
    } else if (length >= 65536) {
      head[0] = 0x80 | opcode;
      head[1] = 0x80 | 127;
      head.writeBigUInt64BE(BigInt(length), 2);
    }
    const body = Buffer.from(payload).map((byte, i) => byte ^ mask[i % 4]);
    this.socket.write(Buffer.concat([head, mask, body]));
  }

  send(text) {
    this.sendFrame(0x1, Buffer.from(text, "utf8"));
  }

  close() {
    this.socket.end();
    this.socket.destroy();
  }
}
