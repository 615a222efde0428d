// The least page that plays the game's transitions, for the frames bench (bench/frames.mjs): one
// canvas with the game's size and WebGL attributes, the screens' pictures made into textures
// before anything moves, and on the display's animation frames, at the game's beat of 30 a
// second:
// - the slide: the question's picture moving out to the left as the result screen's comes in
//   from the right, over 1000 ms;
// - the fade: the next question's picture rising from black to full over 500 ms, one copy of it
//   darkened to its opacity a frame (the game's fade to the next question: the result screen
//   empties itself as it is left, so only the question fades in);
// - the cross-fade: the result screen's picture copied, the next question's blended over it at
//   rising opacity over 500 ms (two screens of writes a frame).
// Each frame writes each pixel once (twice in the cross-fade) and nothing else: no clear, no
// texture made or sent while anything moves. Between transitions the page stands still as the
// game's does (its animation frames keep coming, nothing is drawn). It logs each frame with the
// marks of the game's own log (zq_web_frames), so the bench counts its frames the same way.
//
// Query: pixels=SHARE gives the canvas that share of the game's pixels (0.25: half as wide and
// half as tall), stretched over the same window; depth=0 asks for no depth buffer (the game's
// page asks for one).
'use strict';
(function () {
  const query = new URLSearchParams(location.search);
  const pixelShare = Number(query.get('pixels') || 1);
  // What the game's page asks of its WebGL context (platform/web/boot.js).
  const attributes = { alpha: false, depth: query.get('depth') !== '0', stencil: false, antialias: false };
  const canvas = document.getElementById('canvas');
  const ratio = window.devicePixelRatio * Math.sqrt(pixelShare);
  const width = Math.round(window.innerWidth * ratio);
  const height = Math.round(window.innerHeight * ratio);
  canvas.width = width;
  canvas.height = height;
  const floor = { ready: false, error: null, width, height, attributes };
  window.zqFloor = floor;

  const gl = canvas.getContext('webgl', attributes);
  if (!gl) {
    floor.error = 'no WebGL context';
    return;
  }

  // One program: a picture's texel times a tint (the darkening of a fade, or the opacity of a
  // blend), as the game's renderer draws a picture.
  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER,
    'attribute vec2 at; attribute vec2 uv; varying vec2 v;\n' +
    'void main() { v = uv; gl_Position = vec4(at, 0.0, 1.0); }'));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER,
    'precision mediump float; uniform sampler2D picture; uniform vec4 tint; varying vec2 v;\n' +
    'void main() { gl_FragColor = texture2D(picture, v) * tint; }'));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    floor.error = gl.getProgramInfoLog(program);
    return;
  }
  gl.useProgram(program);
  const tint = gl.getUniformLocation(program, 'tint');
  const quad = new Float32Array(16);  // four corners: x, y in clip space, then u, v
  const buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, quad.byteLength, gl.DYNAMIC_DRAW);
  for (const [name, offset] of [['at', 0], ['uv', 8]]) {
    const at = gl.getAttribLocation(program, name);
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 16, offset);
  }
  gl.viewport(0, 0, width, height);
  gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);

  const opaque = [1, 1, 1, 1];
  // Draws a whole-canvas picture with its left edge at `left` (canvas pixels); returns the
  // pixels it wrote (none when it lies off the canvas).
  function drawPicture(texture, left, colour, blended) {
    const shown = Math.max(0, Math.min(width, left + width) - Math.max(0, left)) * height;
    if (!shown) return 0;
    const x0 = (2 * left) / width - 1;
    const x1 = (2 * (left + width)) / width - 1;
    quad.set([x0, 1, 0, 0, x0, -1, 0, 1, x1, 1, 1, 0, x1, -1, 1, 1]);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, quad);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.uniform4fv(tint, colour);
    if (blended) gl.enable(gl.BLEND);
    else gl.disable(gl.BLEND);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    return shown;
  }

  // A screen's picture as the game composes it once (env1 with the screen's photo at 0.4 over
  // it), each scaled to cover the canvas, only what the canvas shows kept: one texture the
  // canvas's size.
  async function picture(base, photo) {
    const layers = await Promise.all([base, photo].map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      return createImageBitmap(await response.blob());
    }));
    const composed = document.createElement('canvas');
    composed.width = width;
    composed.height = height;
    const context = composed.getContext('2d');
    layers.forEach((image, i) => {
      const scale = Math.max(width / image.width, height / image.height);
      const w = image.width * scale, h = image.height * scale;
      context.globalAlpha = i ? 0.4 : 1;
      context.drawImage(image, (width - w) / 2, (height - h) / 2, w, h);
      image.close();
    });
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, composed);
    return texture;
  }

  // The game's beat (platform/frame_beat.h): frame k after the beat started is due k thirtieths
  // of a second after it, to the millisecond above; a pass up to 4 ms early draws it; a late
  // frame takes the beat it fell in; after more than two beats without a frame the beat starts
  // again.
  const beat = { started: false, start: 0, n: 0 };
  const due = () => (beat.started
    ? beat.start + Math.floor(((beat.n + 1) * 1000) / 30) + (((beat.n + 1) * 1000) % 30 ? 1 : 0) : 0);
  function drawn(now) {
    const at = Math.max(now, due());
    const fallen = beat.started ? Math.floor(((at - beat.start) * 30) / 1000) : 0;
    if (!beat.started || fallen - beat.n > 2) Object.assign(beat, { started: true, start: at, n: 0 });
    else beat.n = fallen;
  }

  let textures = null;
  let run = null;  // the transitions being played: { steps, at, log, done }

  function draw(step, p) {
    if (step.kind === 'slide') {
      const moved = Math.round(p * width);
      return drawPicture(step.from, -moved, opaque, false) + drawPicture(step.to, width - moved, opaque, false);
    }
    if (step.kind === 'fade') return drawPicture(step.to, 0, [p, p, p, 1], false);
    return drawPicture(step.from, 0, opaque, false) + drawPicture(step.to, 0, [1, 1, 1, p], true);
  }

  function pass() {
    window.requestAnimationFrame(pass);
    const start = performance.now();
    if (!run) return;
    const t = Math.floor(start);
    const step = run.steps[run.at];
    if (step.begin === undefined) step.begin = t;
    if (step.kind === 'pause') {
      if (t - step.begin >= step.ms) advance();
      return;
    }
    if (t + 4 < due()) return;
    const p = Math.min(1, (t - step.begin) / step.ms);
    const drawStart = performance.now();
    const fill = draw(step, p);
    const drawMs = performance.now() - drawStart;
    drawn(t);
    run.log.push({ t, start, work: performance.now() - start, draw: drawMs, fill, scene: step.scene,
      fade: step.kind === 'slide' ? 0 : step.ms, overlay: '', part: step.part });
    if (p >= 1) advance();
  }

  function advance() {
    if (++run.at < run.steps.length) return;
    const { log, done } = run;
    run = null;
    done(log);
  }

  // Plays `rounds` slides and fades in turn as a game does (the slide of question n's result
  // screen, then the fade to question n + 1), then `rounds` cross-fades, each followed by
  // `pauseMs` standing still; resolves with the frames' log. The cross-fades' frames carry
  // part "cross".
  floor.play = ({ rounds = 10, pauseMs = 700 } = {}) => new Promise((resolve, reject) => {
    if (!floor.ready) {
      reject(new Error('the floor is not ready'));
      return;
    }
    const question = (n) => textures.questions[(n - 1) % textures.questions.length];
    const pause = { kind: 'pause', ms: pauseMs };
    const steps = [{ ...pause }];
    for (let n = 1; n <= rounds; ++n) {
      steps.push({ kind: 'slide', ms: 1000, from: question(n), to: textures.result, scene: 'next', part: 'game' },
        { ...pause },
        { kind: 'fade', ms: 500, to: question(n + 1), scene: `ques${n + 1}`, part: 'game' },
        { ...pause });
    }
    for (let n = 1; n <= rounds; ++n) {
      steps.push({ kind: 'cross', ms: 500, from: textures.result, to: question(rounds + n + 1),
        scene: `ques${rounds + n + 1}`, part: 'cross' }, { ...pause });
    }
    run = { steps, at: 0, log: [], done: resolve };
  });

  (async () => {
    const result = await picture('env1@2x.jpg', 'trevik5@2x.jpg');
    const questions = [];
    for (let n = 1; n <= 4; ++n) questions.push(await picture('env1@2x.jpg', `trevik${n}@2x.jpg`));
    textures = { result, questions };
    // Every texture drawn once and the GPU waited for, so each is in place before anything
    // moves; then question 1 stands on the screen.
    for (const texture of [...questions, result, questions[0]]) drawPicture(texture, 0, opaque, false);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    floor.ready = true;
    window.requestAnimationFrame(pass);
  })().catch((e) => { floor.error = String(e); });
}());
