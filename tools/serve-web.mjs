// Serves the site's folder on 127.0.0.1 only, and prints its address on stdout.
//   node tools/serve-web.mjs [DIR] [PORT]      (PORT 0: any free port)
//
// Files go out compressed as any real host sends them: a file's `.br` or `.gz` sibling when
// the browser accepts that encoding, gzipped on the fly otherwise, always with
// `Vary: Accept-Encoding`. The benchmark and the browser tests import `startSiteServer`, which
// can also throttle every response through one shared link (a phone's network) and log each
// response's bytes.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
};
// Already compressed: sent as they are.
const incompressible = new Set(['.png', '.jpg', '.br', '.gz']);

// Which of the browser's accepted encodings to use: brotli before gzip; q=0 refuses one.
export function acceptedEncodings(header) {
  const accepted = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// One link shared by every response: `down` bytes a second, handed out in turn in small
// slices, each response starting `latencyMs` after its request; a request's own bytes take
// their time on the `up` side first.
export class SharedLink {
  constructor({ downBitsPerSecond, upBitsPerSecond, latencyMs }) {
    this.down = downBitsPerSecond / 8;
    this.up = upBitsPerSecond / 8;
    this.latencyMs = latencyMs;
    this.queue = [];
    this.busyUntil = 0;  // when the down side has sent all it was given
    this.upBusyUntil = 0;
    this.timer = null;
  }

  // Resolves when a request of `bytes` has gone up and the response may start.
  async requestSent(bytes) {
    const now = Date.now();
    this.upBusyUntil = Math.max(this.upBusyUntil, now) + (bytes / this.up) * 1000;
    await sleep(this.upBusyUntil - now + this.latencyMs);
  }

  // Sends `chunk` across the link through `write`, slice by slice, taking turns with the
  // other responses; resolves once the last slice has gone.
  send(chunk, write) {
    return new Promise((resolve) => {
      this.queue.push({ chunk, write, resolve });
      this.pump();
    });
  }

  pump() {
    if (this.timer || this.queue.length === 0) return;
    const item = this.queue.shift();
    const part = item.chunk.subarray(0, 4096);
    item.chunk = item.chunk.subarray(part.length);
    const now = Date.now();
    this.busyUntil = Math.max(this.busyUntil, now) + (part.length / this.down) * 1000;
    this.timer = setTimeout(() => {
      this.timer = null;
      item.write(part);
      // Round robin: the rest waits behind the other responses' slices.
      if (item.chunk.length > 0) this.queue.push(item);
      else item.resolve();
      this.pump();
    }, Math.max(0, this.busyUntil - now));
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
}

// The file and headers to send for a request's path, or null when there is none.
function pick(root, name, acceptEncoding) {
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, name);
  // Nothing outside the site's folder, whatever the address says.
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  let stat;
  try {
    stat = fs.statSync(file);
  } catch {
    return null;
  }
  if (!stat.isFile()) return null;
  const headers = {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Vary': 'Accept-Encoding',
    // A browser that has the file asks whether it changed, and gets no body when it did not.
    'ETag': `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`,
    'Last-Modified': stat.mtime.toUTCString(),
  };
  // Content-hashed names never change: the browser may keep them. The rest always asks.
  headers['Cache-Control'] = /\.[0-9a-f]{10}\./.test(path.basename(file))
    ? 'public, max-age=31536000, immutable' : 'no-cache';
  if (incompressible.has(path.extname(file))) return { file, headers, size: stat.size };
  const accepted = acceptedEncodings(acceptEncoding);
  for (const [encoding, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding)) continue;
    try {
      const sibling = fs.statSync(file + ext);
      if (sibling.isFile()) {
        headers['Content-Encoding'] = encoding;
        return { file: file + ext, headers, size: sibling.size };
      }
    } catch {
      // no such sibling
    }
  }
  if (accepted.has('gzip')) {
    headers['Content-Encoding'] = 'gzip';
    return { file, headers, gzipOnTheFly: true };
  }
  return { file, headers, size: stat.size };
}

// Starts the server; resolves to { url, close(), log }. `link` (a SharedLink's options)
// throttles every response; `log` receives one entry per finished response:
// { path, status, encoding, bytes (over the link), start, end } with times in ms since start.
export function startSiteServer({ root, port = 0, link = null, log = null } = {}) {
  root = path.resolve(root);
  const shared = link ? new SharedLink(link) : null;
  const origin = Date.now();
  let inflight = 0;
  let lastActivity = 0;
  const server = http.createServer(async (req, res) => {
    const started = Date.now() - origin;
    ++inflight;
    res.on('close', () => {
      --inflight;
      lastActivity = Date.now();
    });
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (shared) {
      const requestBytes = req.method.length + req.url.length +
        Object.entries(req.headers).reduce((n, [k, v]) => n + k.length + String(v).length + 4, 12);
      await shared.requestSent(requestBytes);
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405).end();
      return;
    }
    const chosen = pick(root, name, req.headers['accept-encoding']);
    if (!chosen) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      log?.push({ path: name, status: 404, bytes: 0, start: started, end: Date.now() - origin });
      return;
    }
    const etag = chosen.headers.ETag;
    if (String(req.headers['if-none-match'] || '').split(/\s*,\s*/).includes(etag)) {
      res.writeHead(304, { ETag: etag, 'Vary': 'Accept-Encoding', 'Cache-Control': chosen.headers['Cache-Control'] }).end();
      log?.push({ path: name, status: 304, bytes: 0, start: started, end: Date.now() - origin });
      return;
    }
    if (chosen.size !== undefined) chosen.headers['Content-Length'] = chosen.size;
    res.writeHead(200, chosen.headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    let sent = 0;
    let body = fs.createReadStream(chosen.file);
    if (chosen.gzipOnTheFly) body = body.pipe(zlib.createGzip());
    let aborted = false;
    res.on('close', () => { aborted = !res.writableFinished; });
    try {
      for await (const chunk of body) {
        if (aborted) break;
        if (shared) {
          await shared.send(chunk, (bytes) => {
            if (!aborted) res.write(bytes);
            sent += bytes.length;
          });
        } else {
          sent += chunk.length;
          if (!res.write(chunk)) await new Promise((resolve) => res.once('drain', resolve));
        }
      }
    } finally {
      body.destroy();
    }
    res.end();
    log?.push({ path: name, status: 200, encoding: chosen.headers['Content-Encoding'] || 'identity',
      bytes: sent, aborted, start: started, end: Date.now() - origin });
  });
  // Keep-alive sockets must not keep the process up after close().
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      log,
      origin,
      inflight: () => inflight,
      lastActivity: () => lastActivity,
      close: () => {
        for (const socket of sockets) socket.destroy();
        return new Promise((done) => server.close(() => done()));
      },
    }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const root = path.resolve(process.argv[2] || 'build-web/site');
  const port = Number(process.argv[3] ?? 8080);
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    console.error(`serve-web: no site in ${root} (make web builds it)`);
    process.exit(1);
  }
  const server = await startSiteServer({ root, port });
  console.log(server.url);
}
