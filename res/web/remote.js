// The media remote in a browser: the phone's screen objects drawn from the
// same skin, touched the same way, fed by the same reports over a live stream.
'use strict';

(function () {
  // The phone's vocabulary and constants, written by the service from the
  // phone's own tables (words.js): nothing here restates a C++ number.
  const W = window.zimWords;
  const { TOUCH_PRESS, TOUCH_RELEASE, TOUCH_MOVE } = W;
  const { TEXT_HCENTER, TEXT_RIGHT, TEXT_VCENTER, TEXT_BOTTOM, TEXT_LINES, TEXT_LINE_HCENTER, TEXT_LINE_RIGHT } = W;
  const { KIND_PLAIN, KIND_TITLE, KIND_THREE_PARTS } = W;
  const { HOLD_REPEAT_MS, SLIDER_HOLD_MS, SLIDER_REFUSE_MS, ROW_HEIGHT, TICK_MS, SCREEN_FONT_SIZE } = W;
  const FONT_FACE = '"DejaVu Sans", "Bitstream Vera Sans", Verdana, sans-serif';
  // DejaVu Sans in ems: above and below the baseline, and the line's height;
  // the phone's font engine rounds each to whole pixels as below.
  const ASCENT_EMS = 1901 / 2048, DESCENT_EMS = 483 / 2048, HEIGHT_EMS = 2384 / 2048;

  const ID = W.ID;
  const WORD = W.WORD;
  const COMMANDS = W.COMMANDS;
  const APP_NAME = 'zimControl media';
  const STATE_TEXT = {
    loading: 'connecting to the media service',
    waiting: 'waiting for approval on the PC',
    offline: 'offline\nreconnecting to the media service',
    refused: 'not allowed\nask the PC\'s owner',
  };

  const now = () => performance.now();

  // ---- the painter: the phone's drawing calls on a 2D canvas ----

  class Painter {
    constructor(ctx) {
      this.ctx = ctx;
      this.color = '#ffffff';
      this.fontSize = SCREEN_FONT_SIZE;
    }
    setFont(size) { this.fontSize = size; }
    ascent() { return Math.ceil(this.fontSize * ASCENT_EMS); }
    lineHeight() {
      const s = this.fontSize;
      return Math.max(Math.round(s * HEIGHT_EMS), this.ascent() + Math.ceil(s * DESCENT_EMS));
    }
    width(text) {
      this.ctx.font = this.fontSize + 'px ' + FONT_FACE;
      return Math.round(this.ctx.measureText(text).width);
    }
    drawAt(x, y, text) {
      const c = this.ctx;
      c.font = this.fontSize + 'px ' + FONT_FACE;
      c.fillStyle = this.color;
      c.textBaseline = 'alphabetic';
      c.fillText(text, x, y + this.ascent());
    }
    static offset(flags, centre, end, room) {
      if (flags & centre) return Math.trunc(room / 2);
      if (flags & end) return room;
      return 0;
    }
    text(x, y, w, h, flags, text) {
      if (flags === 0) { this.drawAt(x, y, text); return; }
      if (!(flags & TEXT_LINES)) {
        const dx = Painter.offset(flags, TEXT_HCENTER, TEXT_RIGHT, w - this.width(text));
        const dy = Painter.offset(flags, TEXT_VCENTER, TEXT_BOTTOM, h - this.lineHeight());
        this.drawAt(x + dx, y + dy, text);
        return;
      }
      const lines = text.split(/[\n|]/).filter((l) => l.length > 0);
      const widths = lines.map((l) => this.width(l));
      const blockW = Math.max(0, ...widths);
      const blockH = lines.length * this.lineHeight();
      const dx = Painter.offset(flags, TEXT_HCENTER, TEXT_RIGHT, w - blockW);
      const dy = Painter.offset(flags, TEXT_VCENTER, TEXT_BOTTOM, h - blockH);
      let cy = y + dy;
      lines.forEach((line, i) => {
        const lo = Painter.offset(flags, TEXT_LINE_HCENTER, TEXT_LINE_RIGHT, blockW - widths[i]);
        this.drawAt(x + dx + lo, cy, line);
        cy += this.lineHeight();
      });
    }
    image(img, x, y) { if (img) this.ctx.drawImage(img, x, y); }
    imagePart(img, x, y, w, h) {
      if (img && w > 0 && h > 0) this.ctx.drawImage(img, 0, 0, Math.min(w, img.width), h, x, y, Math.min(w, img.width), h);
    }
    fill(x, y, w, h, color) { this.ctx.fillStyle = color; this.ctx.fillRect(x, y, w, h); }
  }

  // ---- screen objects, as on the phone ----

  class Button {
    constructor(d, images) {
      this.id = d.id; this.x = d.x; this.y = d.y; this.longPressId = d.longPressId;
      this.images = d.images.map((u) => (u ? images[u] : null));
      this.pressed = false; this.on = false; this.pressTime = 0;
    }
    hit(x, y) {
      const img = this.images[0];
      if (!img) return false;
      const px = x - this.x + Math.trunc(img.width / 2), py = y - this.y + Math.trunc(img.height / 2);
      if (px < 0 || py < 0 || px >= img.width || py >= img.height) return false;
      return img.alpha[py * img.width + px] > 128;
    }
    touch(x, y, kind) {
      const h = this.hit(x, y);
      let pressed = h;
      if (kind === TOUCH_RELEASE) pressed = false;
      if (kind === TOUCH_PRESS) this.pressTime = now();
      if (pressed !== this.pressed) { this.pressed = pressed; screen.dirty = true; }
      if (!h) return -1;
      if (now() - this.pressTime > HOLD_REPEAT_MS && this.longPressId > 0)
        return kind === TOUCH_RELEASE ? -1 : this.longPressId;
      return kind === TOUCH_RELEASE ? this.id : -1;
    }
    release() { if (this.pressed) { this.pressed = false; screen.dirty = true; } }
    setON(on) { if (this.on !== on) { this.on = on; screen.dirty = true; } }
    paint(p) {
      const wanted = (this.pressed ? 1 : 0) + (this.on ? 2 : 0);
      let img = this.images[wanted] || this.images[(this.pressed !== this.on) ? 1 : 0] || this.images[0];
      if (img) p.image(img, this.x - Math.trunc(img.width / 2), this.y - Math.trunc(img.height / 2));
    }
  }

  class Slider {
    constructor(d, images) {
      this.id = d.id; this.x = d.x; this.y = d.y; this.moveX = d.moveX; this.moveY = d.moveY;
      this.track = d.track ? images[d.track] : null;
      this.fill = d.fill ? images[d.fill] : null;
      this.knob = d.knob ? images[d.knob] : null;
      // A page gets the whole state at once: no refusing it for being early.
      this.value = 0; this.holdUntil = now() - SLIDER_REFUSE_MS;
    }
    box() {
      let w = this.track ? this.track.width : 0, h = this.track ? this.track.height : 0;
      if (this.knob) { w = Math.max(w, this.knob.width + this.moveX); h = Math.max(h, this.knob.height + this.moveY); }
      return [w, h];
    }
    hit(x, y) {
      const [w, h] = this.box();
      const px = x - this.x + Math.trunc(w / 2), py = y - this.y + Math.trunc(h / 2);
      return px >= 0 && px < w && py >= 0 && py < h;
    }
    touch(x, y, kind) {
      if (!this.hit(x, y) || this.moveX === 0) return -1;
      let pos = (Math.trunc(this.moveX / 2) + x - this.x) / this.moveX;
      pos = Math.min(1, Math.max(0, pos));
      let candidate = pos;
      if (kind === TOUCH_PRESS) {
        candidate = Math.fround(0.8 * pos + 0.2 * this.value);
        this.holdUntil = now() + SLIDER_HOLD_MS;
      }
      candidate = Math.fround(candidate);
      if (candidate === this.value) return 0;
      this.holdUntil = now() + SLIDER_HOLD_MS;
      this.value = candidate;
      screen.dirty = true;
      return this.id;
    }
    release() {}
    setValue(v) {
      v = Math.fround(v);
      if (v === this.value || now() - this.holdUntil < SLIDER_REFUSE_MS) return;
      this.value = v;
      screen.dirty = true;
    }
    paint(p) {
      if (this.track) p.image(this.track, this.x - Math.trunc(this.track.width / 2), this.y - Math.trunc(this.track.height / 2));
      const offset = this.value - 0.5;
      const dx = Math.trunc(offset * this.moveX), dy = Math.trunc(offset * this.moveY);
      if (this.fill) {
        const fw = this.fill.width, fh = this.fill.height;
        p.imagePart(this.fill, this.x - Math.trunc(fw / 2), this.y - Math.trunc(fh / 2), dx + Math.trunc(fw / 2), fh);
      }
      if (this.knob) {
        p.image(this.knob, this.x - Math.trunc(this.knob.width / 2) + dx, this.y - Math.trunc(this.knob.height / 2) + dy);
      }
    }
  }

  class Text {
    constructor(d) {
      this.id = d.id; this.x = d.x; this.y = d.y; this.width = d.width; this.height = d.height;
      this.align = d.align;
      if (this.align & TEXT_HCENTER) this.align |= TEXT_LINE_HCENTER;
      else if (this.align & TEXT_RIGHT) this.align |= TEXT_LINE_RIGHT;
      this.color = d.color; this.fontSize = d.fontSize;
      this.text = d.text; this.left = ''; this.centre = ''; this.right = '';
    }
    touch() { return -1; }
    release() {}
    setText(text, kind) {
      if (text === this.text) return;
      this.text = text; this.left = this.centre = this.right = '';
      const n = text.length;
      if (kind === KIND_TITLE && n > 4) {
        const i = text.indexOf(' - ', 1);
        if (i >= 1) this.centre = text.slice(0, i) + '\n' + text.slice(i + 3);
      } else if (kind === KIND_THREE_PARTS && n > 1) {
        const i = text.indexOf(' ', 1);
        if (i < 1) {
          this.centre = text;
        } else {
          this.left = text.slice(0, i);
          const j = text.indexOf(' ', i + 1);
          if (j > i) { this.centre = text.slice(i + 1, j); this.right = text.slice(j + 1); }
          else this.centre = text.slice(i + 1);
        }
      }
      screen.dirty = true;
    }
    paint(p) {
      if (this.color) p.color = this.color;
      if (this.fontSize) p.setFont(this.fontSize);
      const { x, y, width: w, height: h } = this;
      if (this.left) p.text(x, y, w, h, TEXT_VCENTER, this.left);
      if (this.centre) p.text(x, y, w, h, TEXT_LINES | TEXT_HCENTER | TEXT_LINE_HCENTER | TEXT_VCENTER, this.centre);
      if (this.right) p.text(x, y, w, h, TEXT_RIGHT | TEXT_VCENTER, this.right);
      if (!this.left && !this.centre && !this.right) p.text(x, y, w, h, this.align | TEXT_LINES, this.text);
    }
  }

  class List {
    constructor(d) {
      this.id = d.id; this.x = d.x; this.y = d.y; this.width = d.width; this.height = d.height;
      this.capacity = d.capacity; this.fontSize = d.fontSize;
      this.textColor = d.textColor; this.currentTextColor = d.currentTextColor;
      this.bgColor = d.bgColor; this.currentBgColor = d.currentBgColor;
      this.items = []; this.current = -1;
    }
    hit(x, y) { return x >= this.x && x < this.x + this.width && y >= this.y && y < this.y + this.height; }
    touch(x, y, kind) {
      if (kind !== TOUCH_PRESS || !this.hit(x, y)) return -1;
      const row = Math.trunc((y - this.y) / ROW_HEIGHT);
      if (row === this.current) return -1;
      this.current = row;
      screen.dirty = true;
      return this.id;
    }
    release() {}
    clear() { this.items = []; }
    addItem(text) { if (this.items.length < this.capacity) this.items.push(text); }
    setCurrent(row) { this.current = row; screen.dirty = true; }
    paint(p) {
      if (this.fontSize) p.setFont(this.fontSize);
      this.items.forEach((item, i) => {
        const top = this.y + ROW_HEIGHT * i;
        const bg = i === this.current ? this.currentBgColor : this.bgColor;
        if (bg) p.fill(this.x, top, this.width, ROW_HEIGHT, bg);
        p.color = (i === this.current ? this.currentTextColor : this.textColor) || '#000000';
        p.text(this.x + 10, top + 5, this.width - 20, 22, TEXT_VCENTER, item);
      });
    }
  }

  // ---- the screen: every object asked about every touch, painted in skin order ----

  const screen = {
    objects: [], background: null, dirty: true, down: false, lastX: 0, lastY: 0,
    touch(x, y, kind) {
      if (kind === TOUCH_PRESS) this.down = true;
      else if (kind === TOUCH_RELEASE) this.down = false;
      this.lastX = x; this.lastY = y;
      let result = -1;
      for (const o of this.objects) result = Math.max(result, o.touch(x, y, kind));
      return result;
    },
    touchHold() {
      if (!this.down) return -1;
      let result = -1;
      for (const o of this.objects) result = Math.max(result, o.touch(this.lastX, this.lastY, TOUCH_MOVE));
      return result;
    },
    get(id) { let found = null; for (const o of this.objects) if (o.id === id) found = o; return found; },
    button(id) { return this.objects.find((o) => o instanceof Button && o.id === id) || null; },
  };

  // ---- the form: commands out, reports in ----

  const form = { firstIndex: 0, currentTrack: 0, state: 'loading' };

  function textObj(id) { const o = screen.get(id); return o instanceof Text ? o : null; }
  function sliderObj(id) { const o = screen.get(id); return o instanceof Slider ? o : null; }
  function listObj(id) { const o = screen.get(id); return o instanceof List ? o : null; }

  // Numbers as strictly as the phone reads them: the whole text is the
  // number, or it is none ("1.5" is no whole number, "3x" no number at all).
  function strictNumber(text) {
    if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text)) return null;
    const v = Number(text);
    return Number.isFinite(v) ? v : null;
  }
  function strictInteger(text) {
    if (!/^[-+]?\d{1,64}$/.test(text)) return null;
    const v = Number(text);
    return v >= -2147483648 && v <= 2147483647 ? v : null;
  }
  // A number that is not one counts as 0 for the on/off states and sliders.
  function number(text) { const v = strictNumber(text); return v === null ? 0 : v; }
  function integer(text) { return strictInteger(text); }
  function integerOrZero(text) { const v = strictInteger(text); return v === null ? 0 : v; }

  // The player state as it is before any report (and after "media.close").
  function clear(stateText) {
    const app = textObj(ID.TEXT_APP); if (app) app.setText(APP_NAME, KIND_PLAIN);
    const title = textObj(ID.TEXT_TITLE); if (stateText !== undefined && title) title.setText(stateText, KIND_PLAIN);
    const pos = textObj(ID.TEXT_POS); if (pos) pos.setText('', KIND_PLAIN);
    const home = screen.button(ID.HOME); if (home) home.setON(false);
    for (const b of [ID.PLAY, ID.SHUFFLE, ID.REPEAT]) { const o = screen.button(b); if (o) o.setON(false); }
    for (const s of [ID.POS, ID.VOLUME]) { const o = sliderObj(s); if (o) o.setValue(0); }
    const list = listObj(ID.PLAYLIST); if (list) { list.clear(); screen.dirty = true; }
    form.firstIndex = 0; form.currentTrack = 0;
  }

  function setState(state) {
    form.state = state;
    document.body.dataset.state = state;
    if (state !== 'online') clear(STATE_TEXT[state]);
    screen.dirty = true;
  }

  function onMessage(line) {
    const blank = line.indexOf(' ');
    const word = blank < 0 ? line : line.slice(0, blank);
    const arg = blank < 0 ? null : line.slice(blank + 1);
    // On or off by the word's argument kind, as the phone reads it.
    const setOn = (id) => {
      const b = screen.button(id);
      if (b && arg !== null) b.setON((W.ARGUMENT[word] === 'integer' ? integerOrZero(arg) : number(arg)) > 0);
    };
    switch (word) {
      case WORD.APP: {
        const t = textObj(ID.TEXT_APP); if (t) t.setText(arg || '', KIND_PLAIN);
        const home = screen.button(ID.HOME); if (home) home.setON(true);
        break;
      }
      case WORD.TITLE: { const t = textObj(ID.TEXT_TITLE); if (t) t.setText(arg || '', KIND_TITLE); break; }
      case WORD.SPEED: setOn(ID.PLAY); break;
      case WORD.SHUFFLE: setOn(ID.SHUFFLE); break;
      case WORD.REPEAT: setOn(ID.REPEAT); break;
      case WORD.POS: {
        if (arg === null) break;
        const second = line.indexOf(' ', blank + 1);
        const percent = second < 0 ? arg : line.slice(blank + 1, second);
        const display = second < 0 ? '' : line.slice(second);
        const t = textObj(ID.TEXT_POS); if (t) t.setText(display, KIND_THREE_PARTS);
        const s = sliderObj(ID.POS); if (s) s.setValue(number(percent) / 100);
        break;
      }
      case WORD.TRACK: { const n = arg === null ? null : integer(arg); if (n !== null) form.currentTrack = n; break; }
      case WORD.VOLUME: { if (arg === null) break; const s = sliderObj(ID.VOLUME); if (s) s.setValue(number(arg) / 100); break; }
      case WORD.SHORTLIST: {
        if (arg === null) break;
        const second = line.indexOf(' ', blank + 1);
        if (second < 0) break;
        const first = integer(line.slice(blank + 1, second));
        if (first !== null) form.firstIndex = first;
        const list = listObj(ID.PLAYLIST);
        if (list) {
          list.clear();
          for (const item of line.slice(second + 1).split('\t')) list.addItem(item);
          list.setCurrent(form.currentTrack - form.firstIndex);
        }
        break;
      }
      case WORD.CLOSE: {
        const home = screen.button(ID.HOME);
        clear(home && home.on ? 'closed by the media service' : undefined);
        break;
      }
      default: break;
    }
    screen.dirty = true;
  }

  // Commands go out one at a time per kind; while one is on its way, only the
  // latest of its kind waits (a slider drag sends where the finger is, not
  // every step it went through).
  const outbox = new Map();
  function send(text) {
    const kind = text.split(' ')[0];
    const slot = outbox.get(kind);
    if (slot) { slot.next = text; return; }
    const entry = { next: null };
    outbox.set(kind, entry);
    const go = (t) => {
      fetch('command', { method: 'POST', body: t, headers: { 'Content-Type': 'text/plain' }, credentials: 'same-origin' })
        .catch(() => {})
        .finally(() => {
          if (entry.next !== null) { const n = entry.next; entry.next = null; go(n); } else outbox.delete(kind);
        });
    };
    go(text);
  }

  function controlCommand(id) {
    if (form.state !== 'online') return;
    if (COMMANDS[id]) { send(COMMANDS[id]); return; }
    if (id === ID.POS || id === ID.VOLUME) {
      const s = sliderObj(id);
      if (s) send((id === ID.POS ? WORD.SET_POS : WORD.SET_VOLUME) + ' ' + (s.value * 100).toFixed(2));
    } else if (id === ID.PLAYLIST) {
      const list = listObj(id);
      if (list) send(WORD.SET_TRACK + ' ' + (list.current + form.firstIndex));
    }
  }

  // ---- the live state ----

  let stream = null;
  function connect() {
    if (stream) stream.close();
    stream = new EventSource('events');
    stream.addEventListener('waiting', () => { if (form.state !== 'waiting') setState('waiting'); });
    stream.addEventListener('refused', () => setState('refused'));
    stream.addEventListener('approved', () => setState('online'));
    stream.addEventListener('whole', () => clear());
    stream.onmessage = (e) => onMessage(e.data);
    stream.onerror = () => {
      if (form.state !== 'offline' && form.state !== 'refused') setState('offline');
      // A refused stream is not tried again by the browser itself.
      if (stream.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
    };
  }

  // ---- the canvas: the skin's 480 x 800 fitted to the window ----

  const canvas = document.getElementById('remote');
  const ctx = canvas.getContext('2d');
  let skin = null, scale = 1;

  function fit() {
    if (!skin) return;
    const w = window.innerWidth, h = window.innerHeight;
    scale = Math.min(w / skin.width, h / skin.height);
    canvas.style.width = Math.floor(skin.width * scale) + 'px';
    canvas.style.height = Math.floor(skin.height * scale) + 'px';
    const k = scale * (window.devicePixelRatio || 1);
    canvas.width = Math.round(skin.width * k);
    canvas.height = Math.round(skin.height * k);
    ctx.setTransform(canvas.width / skin.width, 0, 0, canvas.height / skin.height, 0, 0);
    screen.dirty = true;
  }

  function paint() {
    const p = new Painter(ctx);
    ctx.fillStyle = '#000000';
    ctx.fillRect(0, 0, skin.width, skin.height);
    if (screen.background) p.image(screen.background, 0, 0);
    for (const o of screen.objects) o.paint(p);
    screen.dirty = false;
  }

  function skinPoint(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * skin.width / r.width), Math.floor((e.clientY - r.top) * skin.height / r.height)];
  }

  let finger = null;
  function onTouch(kind, e) {
    if (kind === TOUCH_PRESS) {
      if (finger !== null) return;
      finger = e.pointerId;
      canvas.setPointerCapture(e.pointerId);
    } else if (e.pointerId !== finger) {
      return;
    }
    if (kind === TOUCH_RELEASE) finger = null;
    e.preventDefault();
    const [x, y] = skinPoint(e);
    const id = screen.touch(x, y, kind);
    if (id > 0) controlCommand(id);
  }

  function tick() {
    const id = screen.touchHold();
    if (id > 0) controlCommand(id);
    if (screen.dirty) paint();
  }

  function loadImage(url) {
    return new Promise((resolve) => {
      const img = new Image();
      img.onload = () => {
        // The alpha of each pixel: a button is touched where it is opaque.
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const data = g.getImageData(0, 0, img.width, img.height).data;
        const alpha = new Uint8Array(img.width * img.height);
        for (let i = 0; i < alpha.length; i++) alpha[i] = data[i * 4 + 3];
        resolve({ url, img, width: img.width, height: img.height, alpha });
      };
      img.onerror = () => resolve(null);
      img.src = url;
    });
  }

  async function start() {
    skin = await (await fetch('skin.json', { cache: 'no-cache' })).json();
    const urls = new Set();
    if (skin.background) urls.add(skin.background);
    for (const d of skin.objects) {
      for (const u of [d.track, d.fill, d.knob, ...(d.images || [])]) if (u) urls.add(u);
    }
    const loaded = await Promise.all([...urls].map(loadImage));
    const images = {};
    for (const l of loaded) if (l) images[l.url] = Object.assign(l.img, { alpha: l.alpha });
    screen.background = skin.background ? images[skin.background] || null : null;
    for (const d of skin.objects) {
      if (d.kind === 'button') screen.objects.push(new Button(d, images));
      else if (d.kind === 'slider') screen.objects.push(new Slider(d, images));
      else if (d.kind === 'text') screen.objects.push(new Text(d));
      else if (d.kind === 'list') screen.objects.push(new List(d));
    }
    fit();
    setState('loading');
    window.addEventListener('resize', fit);
    canvas.addEventListener('pointerdown', (e) => onTouch(TOUCH_PRESS, e));
    canvas.addEventListener('pointermove', (e) => { if (finger !== null) onTouch(TOUCH_MOVE, e); });
    canvas.addEventListener('pointerup', (e) => onTouch(TOUCH_RELEASE, e));
    canvas.addEventListener('pointercancel', (e) => {
      if (e.pointerId !== finger) return;
      finger = null;
      screen.down = false;
      for (const o of screen.objects) o.release();
    });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    setInterval(tick, TICK_MS);
    paint();
    connect();
  }

  // For automation: what the page shows, in the phone's terms.
  window.zimRemote = {
    state: () => form.state,
    describe: () => screen.objects.map((o) => ({
      id: o.id, on: o.on, pressed: o.pressed, value: o.value, text: o.text, centre: o.centre,
      left: o.left, right: o.right, items: o.items, current: o.current,
    })),
    ready: () => skin !== null && screen.objects.length > 0,
    painted: () => !screen.dirty,
    // One report line as if the stream had brought it (for tests).
    report: (line) => onMessage(line),
  };

  start().catch((e) => { document.body.dataset.state = 'broken'; console.error(e); });
})();
