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
    full: 'too many pages open on this phone\nclose another tab of the remote',
  };
  // What a screen reader calls each control.
  const LABELS = {
    [ID.HOME]: 'reconnect to the media service', [ID.PLAY]: 'play or pause', [ID.PREV]: 'previous track',
    [ID.NEXT]: 'next track', [ID.REV]: 'rewind', [ID.FFW]: 'fast forward', [ID.SHUFFLE]: 'shuffle',
    [ID.REPEAT]: 'repeat', [ID.POS]: 'position', [ID.VOLUME]: 'volume', [ID.PLAYLIST]: 'playlist',
    [ID.TEXT_APP]: 'player', [ID.TEXT_TITLE]: 'now playing', [ID.TEXT_POS]: 'elapsed, state and length',
  };
  // The window's keys: the phone's side keys and camera key.
  const KEYS = {
    PageUp: WORD.ADD_VOLUME + ' 5', F7: WORD.ADD_VOLUME + ' 5', ArrowUp: WORD.ADD_VOLUME + ' 5',
    PageDown: WORD.ADD_VOLUME + ' -5', F8: WORD.ADD_VOLUME + ' -5', ArrowDown: WORD.ADD_VOLUME + ' -5',
    ' ': WORD.PLAY, F9: WORD.PLAY, c: WORD.PLAY, C: WORD.PLAY,
  };
  // The page shows no quit: a browser tab is closed by the browser.
  const LEFT_OUT = new Set([ID.QUIT]);
  const MIN_TARGET_PX = 40;  // a finger's row or slider on a phone, in CSS pixels
  const TAP_SLOP_PX = 12;    // a finger that moved further swiped
  const ELLIPSIS = '\u2026';
  // The skin's list panel in its background, to stretch it when the rows change:
  // the frame above the first row, a row without lines, the frame below the last.
  const PANEL = { top: 448, clean: 462, cleanEnd: 490, bottom: 749, end: 800, lineX: 24, lineW: 432 };
  const PANEL_LINE = 'rgb(26,32,44)', PANEL_OUTSIDE = 'rgb(18,22,32)';

  const now = () => performance.now();

  // ---- the painter: the phone's drawing calls on a 2D canvas ----

  class Painter {
    constructor(ctx) {
      this.ctx = ctx;
      this.color = '#ffffff';
      this.fontSize = SCREEN_FONT_SIZE;
      this.drawn = [];  // the lines of text drawn, as they fitted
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
    // The longest start of the text that fits the width, ended by an ellipsis.
    fit(text, w) {
      if (this.width(text) <= w) return text;
      const chars = Array.from(text);
      let lo = 0, hi = chars.length;
      while (lo < hi) {
        const mid = Math.ceil((lo + hi) / 2);
        if (this.width(chars.slice(0, mid).join('').trimEnd() + ELLIPSIS) <= w) lo = mid; else hi = mid - 1;
      }
      return chars.slice(0, lo).join('').trimEnd() + ELLIPSIS;
    }
    static offset(flags, centre, end, room) {
      if (flags & centre) return Math.trunc(room / 2);
      if (flags & end) return room;
      return 0;
    }
    text(x, y, w, h, flags, text) {
      if (flags === 0) { this.drawAt(x, y, text); return; }
      // Nothing drawn outside the box: a line too long for it ends in an ellipsis.
      this.ctx.save();
      this.ctx.beginPath();
      this.ctx.rect(x, y, w, h);
      this.ctx.clip();
      this.boxed(x, y, w, h, flags, text);
      this.ctx.restore();
    }
    boxed(x, y, w, h, flags, text) {
      if (!(flags & TEXT_LINES)) {
        text = this.fit(text, w);
        this.drawn.push(text);
        const dx = Painter.offset(flags, TEXT_HCENTER, TEXT_RIGHT, w - this.width(text));
        const dy = Painter.offset(flags, TEXT_VCENTER, TEXT_BOTTOM, h - this.lineHeight());
        this.drawAt(x + dx, y + dy, text);
        return;
      }
      const lines = text.split(/[\n|]/).filter((l) => l.length > 0).map((l) => this.fit(l, w));
      this.drawn.push(...lines);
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
      const [w, bh] = this.box();
      const h = Math.max(bh, this.minHit || 0);  // a finger's height on a phone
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
      // The layout may give the rows more height (a finger's) and the list more room.
      this.rowHeight = ROW_HEIGHT; this.shownHeight = d.height; this.first = 0; this.pressRow = -1;
    }
    rows() { return Math.max(1, Math.floor(this.shownHeight / this.rowHeight)); }
    // The rows shown: all the service sent when they fit, else a window around the current one.
    scroll() {
      const rows = this.rows(), n = this.items.length;
      if (n <= rows) { this.first = 0; return; }
      if (this.current < 0 || this.current >= n) { this.first = Math.min(this.first, n - rows); return; }
      this.first = Math.max(0, Math.min(n - rows, this.current - Math.floor(rows / 2)));
    }
    hit(x, y) { return x >= this.x && x < this.x + this.width && y >= this.y && y < this.y + this.shownHeight; }
    rowAt(y) { return this.first + Math.trunc((y - this.y) / this.rowHeight); }
    // A row plays on a tap: pressed and released on it without moving further than a
    // finger's slop; an empty row does nothing.
    // A swipe moves the rows shown over those the service sent.
    touch(x, y, kind) {
      if (kind === TOUCH_PRESS) {
        this.pressRow = this.hit(x, y) ? this.rowAt(y) : -1;
        this.pressY = y; this.pressFirst = this.first; this.swiping = false;
        return -1;
      }
      if (this.pressRow < 0 && !this.swiping) return -1;
      if (kind === TOUCH_MOVE && (this.swiping || Math.abs(y - this.pressY) * scale > TAP_SLOP_PX)) {
        this.swiping = true; this.pressRow = -1;
        const first = Math.max(0, Math.min(this.items.length - this.rows(),
          this.pressFirst - Math.round((y - this.pressY) / this.rowHeight)));
        if (first !== this.first) { this.first = first; screen.dirty = true; }
        return -1;
      }
      if (kind === TOUCH_RELEASE) this.swiping = false;
      if (this.pressRow < 0) return -1;
      if (Math.abs(y - this.pressY) * scale > TAP_SLOP_PX || !this.hit(x, y)) { this.pressRow = -1; return -1; }
      if (kind !== TOUCH_RELEASE) return -1;
      const row = this.pressRow;
      this.pressRow = -1;
      if (row !== this.rowAt(y) || row >= this.items.length || row === this.current) return -1;
      this.current = row;
      screen.dirty = true;
      return this.id;
    }
    release() { this.pressRow = -1; this.swiping = false; }
    clear() { this.items = []; }
    addItem(text) { if (this.items.length < this.capacity) this.items.push(text); }
    setCurrent(row) { this.current = row; this.scroll(); screen.dirty = true; }
    paint(p) {
      if (this.fontSize) p.setFont(this.fontSize);
      const rows = this.rows(), rh = this.rowHeight;
      for (let r = 0; r < rows && this.first + r < this.items.length; ++r) {
        const i = this.first + r, top = this.y + rh * r;
        const bg = i === this.current ? this.currentBgColor : this.bgColor;
        if (bg) p.fill(this.x, top, this.width, rh, bg);
        p.color = (i === this.current ? this.currentTextColor : this.textColor) || '#000000';
        p.text(this.x + 10, top + Math.trunc((rh - 22) / 2), this.width - 20, 22, TEXT_VCENTER, this.items[i]);
      }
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
      for (const o of this.objects) result = Math.max(result, o.touch(x - o.dx, y - o.dy, kind));
      return result;
    },
    touchHold() {
      if (!this.down) return -1;
      let result = -1;
      for (const o of this.objects) result = Math.max(result, o.touch(this.lastX - o.dx, this.lastY - o.dy, TOUCH_MOVE));
      return result;
    },
    get(id) { let found = null; for (const o of this.objects) if (o.id === id) found = o; return found; },
    button(id) { return this.objects.find((o) => o instanceof Button && o.id === id) || null; },
  };

  // ---- the form: commands out, reports in ----

  const form = { firstIndex: 0, currentTrack: 0, state: 'loading', reported: false, painted: 0, times: {}, streamsOpened: 0 };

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
    paintSoon();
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
    paintSoon();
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
    // rerIVOV: a new stream, as the phone searches again, in any state.
    if (id === ID.HOME) { reconnect(); return; }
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

  // The stream is opened before the skin's images have loaded; what it says
  // before the screen's objects exist waits here, in order.
  let built = false;
  const early = [];
  function whenBuilt(fn) { if (built) fn(); else early.push(fn); }

  let stream = null, retry = null;
  function connect() {
    if (stream) stream.close();
    if (retry) { clearTimeout(retry); retry = null; }
    stream = new EventSource('events');
    if (!form.times.stream) form.times.stream = performance.now();
    ++form.streamsOpened;
    const own = stream;
    stream.addEventListener('waiting', () => whenBuilt(() => { if (form.state !== 'waiting') setState('waiting'); }));
    stream.addEventListener('refused', () => whenBuilt(() => setState('refused')));
    stream.addEventListener('approved', () => whenBuilt(() => setState('online')));
    stream.addEventListener('whole', () => whenBuilt(() => clear()));
    stream.onmessage = (e) => whenBuilt(() => { onMessage(e.data); form.reported = true; });
    stream.onerror = () => {
      if (own !== stream) return;
      whenBuilt(() => { if (form.state !== 'offline' && form.state !== 'refused' && form.state !== 'full') setState('offline'); });
      // A refused stream is not tried again by the browser itself; ask why it was.
      if (stream.readyState === EventSource.CLOSED) { retry = setTimeout(connect, 2000); whyClosed(); }
    };
  }

  // An event stream cannot tell why the service turned it down; a plain request
  // can: a phone that has the most pages open the service takes is told so.
  function whyClosed() {
    const stop = new AbortController();
    fetch('events', { credentials: 'same-origin', signal: stop.signal, cache: 'no-store' })
      .then((r) => {
        stop.abort();
        // A stream it got is given back; the next try (already set) takes one.
        if (r.status === 503) whenBuilt(() => setState('full'));
      })
      .catch(() => {});
  }

  // A tab the user cannot see gives its stream back, so that the one in front gets it.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (stream) { stream.close(); stream = null; }
      if (retry) { clearTimeout(retry); retry = null; }
    } else if (!stream) {
      connect();
    }
  });

  // ---- the layout: the skin's 480 x 800, fitted to the window ----
  // Portrait: the skin as it is, its playlist longer on a taller screen.
  // Landscape: the playlist beside the rest. On a phone, rows and sliders are
  // at least a finger tall.

  const canvas = document.getElementById('remote');
  const ctx = canvas.getContext('2d');
  const access = document.getElementById('access');
  let skin = null, scale = 1;
  const view = { width: 480, height: 800, landscape: false, split: 448 };

  function coarse() { return window.matchMedia('(pointer: coarse)').matches; }

  function layout(w, h) {
    const list = listObj(ID.PLAYLIST);
    const split = list ? list.y - 12 : skin.height;  // the list's panel starts here
    view.split = split;
    view.landscape = w > h && list !== null;
    if (view.landscape) {
      view.width = 2 * skin.width;
      scale = Math.min(w / view.width, h / split);
      view.height = Math.max(split, Math.floor(h / scale));
    } else {
      view.width = skin.width;
      scale = Math.min(w / skin.width, h / skin.height);
      view.height = Math.max(skin.height, Math.floor(h / scale));
    }
    for (const o of screen.objects) { o.dx = 0; o.dy = 0; if (o instanceof Slider) o.minHit = 0; }
    const target = coarse() ? Math.ceil(MIN_TARGET_PX / scale) : 0;
    for (const o of screen.objects) if (o instanceof Slider) o.minHit = target;
    if (!list) return;
    if (view.landscape) {
      list.dx = skin.width;
      list.dy = 16 - list.y;
      list.shownHeight = view.height - 32;
    } else {
      list.shownHeight = list.height + view.height - skin.height;
    }
    // The rows the service sends spread over the room there is, never below a finger's height.
    list.rowHeight = Math.max(ROW_HEIGHT, target, Math.floor(list.shownHeight / Math.max(1, list.capacity)));
    list.scroll();
    view.exact = !view.landscape && view.height === skin.height && list.rowHeight === ROW_HEIGHT;
  }

  function fit() {
    if (!skin) return;
    const w = window.innerWidth, h = window.innerHeight;
    layout(w, h);
    const cw = Math.floor(view.width * scale), ch = Math.floor(view.height * scale);
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    const k = scale * (window.devicePixelRatio || 1);
    canvas.width = Math.round(view.width * k);
    canvas.height = Math.round(view.height * k);
    placeAccess(cw, ch);
    screen.dirty = true;
  }

  // The list's panel from the background's own slices, for rows of another height or number.
  function paintPanel(p, list) {
    const bg = screen.background;
    const x = list.dx, top = list.y + list.dy - (list.y - PANEL.top), bottom = list.y + list.dy + list.shownHeight + 20;
    const bh = PANEL.end - PANEL.bottom;
    ctx.drawImage(bg, 0, PANEL.top, skin.width, PANEL.clean - PANEL.top, x, top, skin.width, PANEL.clean - PANEL.top);
    const midTop = top + PANEL.clean - PANEL.top, midBottom = bottom - bh;
    if (midBottom > midTop)
      ctx.drawImage(bg, 0, PANEL.clean, skin.width, PANEL.cleanEnd - PANEL.clean, x, midTop, skin.width, midBottom - midTop);
    ctx.drawImage(bg, 0, PANEL.bottom, skin.width, bh, x, midBottom, skin.width, bh);
    const rows = list.rows();
    for (let r = 1; r < rows; ++r) p.fill(x + PANEL.lineX, list.y + list.dy + r * list.rowHeight - 1, PANEL.lineW, 1, PANEL_LINE);
  }

  function paint() {
    const p = new Painter(ctx);
    const k = canvas.width / view.width;
    ctx.setTransform(k, 0, 0, canvas.height / view.height, 0, 0);
    ctx.fillStyle = view.exact ? '#000000' : PANEL_OUTSIDE;
    ctx.fillRect(0, 0, view.width, view.height);
    const list = listObj(ID.PLAYLIST);
    if (screen.background) {
      if (view.exact || !list) {
        p.image(screen.background, 0, 0);
      } else {
        ctx.drawImage(screen.background, 0, 0, skin.width, view.split, 0, 0, skin.width, view.split);
        paintPanel(p, list);
      }
    }
    for (const o of screen.objects) {
      ctx.save();
      ctx.translate(o.dx, o.dy);
      p.drawn = [];
      o.paint(p);
      o.shown = p.drawn;
      ctx.restore();
    }
    screen.dirty = false;
    syncAccess();
    if (!form.painted && built && form.state === 'online' && form.reported) {
      form.painted = performance.now();
    }
  }

  let paintAsked = false;
  function paintSoon() {
    if (paintAsked) return;
    paintAsked = true;
    requestAnimationFrame(() => { paintAsked = false; if (screen.dirty) paint(); });
  }

  function viewPoint(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * view.width / r.width), Math.floor((e.clientY - r.top) * view.height / r.height)];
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
    const [x, y] = viewPoint(e);
    const id = screen.touch(x, y, kind);
    if (id > 0) controlCommand(id);
    if (screen.dirty) paintSoon();
  }

  function tick() {
    const id = screen.touchHold();
    if (id > 0) controlCommand(id);
    if (screen.dirty) paint();
  }

  function reconnect() {
    setState('loading');
    connect();
  }

  // ---- the accessible layer: real controls over the canvas ----
  // Invisible, taking no touches (the canvas has them), but a screen reader,
  // the keyboard and a switch reach each control by its name.

  const controls = new Map();  // object id: element
  function buildAccess() {
    for (const o of screen.objects) {
      let el = null;
      const label = LABELS[o.id] || '';
      if (o instanceof Button) {
        el = document.createElement('button');
        el.type = 'button';
        el.setAttribute('aria-label', label);
        el.addEventListener('click', () => controlCommand(o.id));
      } else if (o instanceof Slider) {
        el = document.createElement('input');
        el.type = 'range'; el.min = '0'; el.max = '100'; el.step = '1';
        el.setAttribute('aria-label', label);
        el.addEventListener('input', () => {
          o.value = Math.fround(Number(el.value) / 100);
          o.holdUntil = now() + SLIDER_HOLD_MS;
          screen.dirty = true;
          controlCommand(o.id);
          paintSoon();
        });
      } else if (o instanceof Text) {
        el = document.createElement('div');
        el.setAttribute('aria-label', label);
        // The title is told when it changes; the position, a clock, is read when asked.
        if (o.id === ID.TEXT_TITLE) { el.setAttribute('role', 'status'); el.setAttribute('aria-live', 'polite'); }
        else if (o.id === ID.TEXT_POS) el.setAttribute('role', 'timer');
      } else if (o instanceof List) {
        el = document.createElement('ul');
        el.setAttribute('aria-label', label);
      }
      if (!el) continue;
      el.className = 'control';
      access.appendChild(el);
      controls.set(o, el);
    }
  }

  function placeAccess(cw, ch) {
    access.style.width = cw + 'px';
    access.style.height = ch + 'px';
    for (const [o, el] of controls) {
      let x = o.x, y = o.y, w = o.width || 0, h = o.height || 0;
      if (o instanceof Button || o instanceof Slider) {
        const img = o instanceof Button ? o.images[0] : null;
        [w, h] = o instanceof Button ? [img ? img.width : 0, img ? img.height : 0] : o.box();
        h = Math.max(h, o.minHit || 0);
        x -= Math.trunc(w / 2); y -= Math.trunc(h / 2);
      }
      if (o instanceof List) h = o.shownHeight;
      Object.assign(el.style, {
        left: (x + o.dx) * scale + 'px', top: (y + o.dy) * scale + 'px', width: w * scale + 'px', height: h * scale + 'px',
      });
    }
  }

  function setText(el, text) { if (el.textContent !== text) el.textContent = text; }

  function syncAccess() {
    for (const [o, el] of controls) {
      if (o instanceof Button) {
        if (o.id === ID.PLAY || o.id === ID.SHUFFLE || o.id === ID.REPEAT) el.setAttribute('aria-pressed', o.on ? 'true' : 'false');
        el.disabled = o.id !== ID.HOME && form.state !== 'online';
      } else if (o instanceof Slider) {
        const v = String(Math.round(o.value * 100));
        if (el.value !== v && document.activeElement !== el) el.value = v;
        const pos = textObj(ID.TEXT_POS);
        if (o.id === ID.POS && pos) el.setAttribute('aria-valuetext', [pos.left, pos.right].filter((t) => t).join(' of ') || v + ' %');
        else el.setAttribute('aria-valuetext', v + ' %');
        el.disabled = form.state !== 'online';
      } else if (o instanceof Text) {
        setText(el, (o.centre || o.text || '').replace(/[\n|]/g, ', ').replace(/^ +| +$/g, '') || (o.left ? [o.left, o.right].join(' ') : ''));
        if (o.id === ID.TEXT_POS) setText(el, [o.left, o.centre, o.right].filter((t) => t).join(', '));
      } else if (o instanceof List) {
        const rows = o.items.slice(o.first, o.first + o.rows());
        while (el.children.length > rows.length) el.lastChild.remove();
        while (el.children.length < rows.length) {
          const li = document.createElement('li');
          const b = document.createElement('button');
          b.type = 'button';
          b.addEventListener('click', () => {
            const row = o.first + Array.prototype.indexOf.call(el.children, li);
            if (row >= o.items.length || row === o.current) return;
            o.current = row;
            screen.dirty = true;
            controlCommand(o.id);
            paintSoon();
          });
          li.appendChild(b);
          el.appendChild(li);
        }
        rows.forEach((text, r) => {
          const b = el.children[r].firstChild;
          setText(b, text);
          Object.assign(el.children[r].style, { height: o.rowHeight * scale + 'px' });
          if (o.first + r === o.current) b.setAttribute('aria-current', 'true'); else b.removeAttribute('aria-current');
        });
      }
    }
  }

  // ---- the keyboard: the window's keys ----

  function onKey(e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const command = KEYS[e.key];
    if (!command) return;
    const t = e.target;
    // A focused control keeps its own keys: space on a button, arrows on a slider.
    if (t instanceof HTMLButtonElement && (e.key === ' ' || e.key === 'Enter')) return;
    if (t instanceof HTMLInputElement && e.key !== 'F7' && e.key !== 'F8' && e.key !== 'F9') return;
    e.preventDefault();
    if (form.state === 'online') send(command);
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
    connect();
    skin = await (await fetch('skin.json')).json();
    const urls = new Set();
    if (skin.background) urls.add(skin.background);
    for (const d of skin.objects) {
      if (LEFT_OUT.has(d.id)) continue;
      for (const u of [d.track, d.fill, d.knob, ...(d.images || [])]) if (u) urls.add(u);
    }
    const loaded = await Promise.all([...urls].map(loadImage));
    form.times.images = performance.now();
    const images = {};
    for (const l of loaded) if (l) images[l.url] = Object.assign(l.img, { alpha: l.alpha });
    screen.background = skin.background ? images[skin.background] || null : null;
    for (const d of skin.objects) {
      if (LEFT_OUT.has(d.id)) continue;
      let o = null;
      if (d.kind === 'button') o = new Button(d, images);
      else if (d.kind === 'slider') o = new Slider(d, images);
      else if (d.kind === 'text') o = new Text(d);
      else if (d.kind === 'list') o = new List(d);
      if (!o) continue;
      o.dx = 0; o.dy = 0;
      screen.objects.push(o);
    }
    buildAccess();
    fit();
    setState(form.state);
    built = true;
    for (const fn of early.splice(0)) fn();
    window.addEventListener('resize', fit);
    document.addEventListener('keydown', onKey);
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
  }

  // For automation: what the page shows, in the phone's terms.
  window.zimRemote = {
    state: () => form.state,
    describe: () => screen.objects.map((o) => ({
      id: o.id, on: o.on, pressed: o.pressed, value: o.value, text: o.text, centre: o.centre,
      left: o.left, right: o.right, items: o.items, current: o.current, shown: o.shown, first: o.first,
    })),
    ready: () => skin !== null && screen.objects.length > 0,
    painted: () => !screen.dirty,
    // Milliseconds from the page's start to its first paint with the player's state, or 0.
    firstCompletePaint: () => form.painted || 0,
    // When the state stream was first asked for and the skin's images had all loaded.
    times: () => form.times,
    // The state stream's readyState, or -1 while the page holds none.
    stream: () => (stream ? stream.readyState : -1),
    streamsOpened: () => form.streamsOpened,
    // Where each object is in page pixels (after the layout): x, y of its skin point.
    place: (id) => {
      const o = screen.get(id);
      if (!o) return null;
      const r = canvas.getBoundingClientRect();
      return { x: r.left + (o.x + o.dx) * scale, y: r.top + (o.y + o.dy) * scale, scale, rowHeight: o.rowHeight, rows: o.rows ? o.rows() : 0 };
    },
    layout: () => ({ width: view.width, height: view.height, landscape: view.landscape, scale }),
    // One report line as if the stream had brought it (for tests).
    report: (line) => onMessage(line),
  };

  start().catch((e) => { document.body.dataset.state = 'broken'; console.error(e); });
})();
