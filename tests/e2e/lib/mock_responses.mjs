// A loopback stand-in for the Responses service. It answers POST /v1/responses by a scenario
// chosen by the first word of the request's input (the prompt's instruction text comes first),
// records every request and how its connection ended.
//
// Scenarios:
//   {pieces, usage}             streamed: one "response.output_text.delta" event per piece, then
//                               "response.completed" with the usage, then "data: [DONE]";
//                               `pieces` may be a function of the request's number (from 0)
//   {slow: {pieceMs, pieces}}   streamed, one piece every pieceMs until the client goes away
//                               (or `pieces` have been sent)
//   {refuseStream: {status, message}, plain: {text, usage}}
//                               a streamed request gets the status; a plain one gets the text
//   {waitMs}                    added to any of the above: a pause before the first piece
//   {silent: true}              no answer at all, not even its head, until the client goes away
//
// It is also the program's HTTPS proxy (`proxyUrl`): tunnels to other hosts (the update check at
// start) are refused and noted, so nothing the tests start talks to a server off this machine.
import http from "node:http";
import { performance } from "node:perf_hooks";

const now = () => performance.timeOrigin + performance.now();

export class MockResponses {
  constructor() {
    this.scenarios = new Map();
    this.requests = [];
    this.server = http.createServer((req, res) => this.handle(req, res));
    this.server.keepAliveTimeout = 1000;
    this.refusedTunnels = [];
    this.server.on("connect", (req, socket) => {
      this.refusedTunnels.push(req.url);
      // A program that ends while the refusal is on its way resets the tunnel's socket.
      socket.on("error", () => {});
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
    });
  }

  async start() {
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.port = this.server.address().port;
    this.baseUrl = `http://127.0.0.1:${this.port}/v1`;
    this.proxyUrl = `http://127.0.0.1:${this.port}`;
  }

  async stop() {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  scenario(word, behaviour) {
    this.scenarios.set(word, behaviour);
  }

  // Forgets the requests seen so far.
  reset() {
    this.requests = [];
  }

  handle(req, res) {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const record = {
        method: req.method,
        path: req.url,
        authorization: req.headers.authorization ?? null,
        body: null,
        scenario: null,
        status: null,
        piecesSent: 0,
        writes: [],
        finished: false,
        closedByClient: false,
      };
      this.requests.push(record);
      try {
        record.body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
      } catch {
        return this.reply(res, record, 400, { error: { message: "the body is not JSON" } });
      }
      if (req.method !== "POST" || req.url !== "/v1/responses") {
        return this.reply(res, record, 404, { error: { message: `no such endpoint ${req.method} ${req.url}` } });
      }
      const word = String(record.body.input ?? "").split(/\s/)[0];
      const behaviour = this.scenarios.get(word);
      record.scenario = word;
      if (!behaviour) return this.reply(res, record, 500, { error: { message: `the mock has no scenario ${word}` } });
      res.on("close", () => {
        if (!record.finished) record.closedByClient = true;
      });
      if (behaviour.refuseStream) {
        if (record.body.stream) {
          return this.reply(res, record, behaviour.refuseStream.status, { error: { message: behaviour.refuseStream.message } });
        }
        const { text, usage } = behaviour.plain;
        return this.reply(res, record, 200, {
          id: "resp_e2e",
          object: "response",
          status: "completed",
          output: [{ type: "message", role: "assistant", content: [{ type: "output_text", text, annotations: [] }] }],
          usage,
        });
      }
      if (behaviour.silent) return;
      void this.stream(res, record, behaviour);
    });
  }

  reply(res, record, status, body) {
    record.status = status;
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(body), () => {
      record.finished = true;
    });
  }

  async stream(res, record, behaviour) {
    record.status = 200;
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
    res.flushHeaders();
    const event = (data) => `data: ${JSON.stringify(data)}\n\n`;
    const gone = () => record.closedByClient || res.destroyed;
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    if (behaviour.waitMs) await pause(behaviour.waitMs);
    const sendPiece = (piece) => {
      res.write(`event: response.output_text.delta\n` + event({ type: "response.output_text.delta", delta: piece }));
      record.piecesSent += 1;
      record.writes.push({ piece, at: now() });
    };
    if (behaviour.slow) {
      for (let i = 0; i < behaviour.slow.pieces && !gone(); i++) {
        sendPiece(`piece${i} `);
        await pause(behaviour.slow.pieceMs);
      }
      if (gone()) return;
    } else {
      const pieces = typeof behaviour.pieces === "function" ? behaviour.pieces(this.requests.indexOf(record)) : behaviour.pieces;
      for (const piece of pieces) {
        if (gone()) return;
        sendPiece(piece);
        if (behaviour.pieceMs) await pause(behaviour.pieceMs);
      }
    }
    const usage = behaviour.usage ?? { input_tokens: 0, output_tokens: 0, total_tokens: 0 };
    res.write(event({ type: "response.completed", response: { id: "resp_e2e", status: "completed", usage } }));
    res.end("data: [DONE]\n\n", () => {
      record.finished = true;
    });
  }
}
