// Script of the editor page: the functions the host calls by name, and the hooks that call the
// host through window.external (a QWebChannel object with iecall/iecallnoret).
//
// POSITIONS
// Every position function (getCurPos, getCurRangePos, setCurPos, setCurRangePos, findtext,
// findtextpeek, findtextnosel, findbacktext, selFromCur) counts positions over one flat view of
// EditDiv, built by walking its nodes in document order. Position 0 is the start of EditDiv; a
// position p lies between flat unit p-1 and flat unit p. The units:
//   - a character of a text node: one unit per UTF-16 code unit (a character outside the BMP
//     counts two). A non-breaking space is an ordinary character.
//   - collapsible white space (space, tab, CR, LF, FF): a run of it counts one unit, shown as a
//     space. A run counts nothing at the start of EditDiv, at the start of a line (after a line
//     break or a paragraph boundary), directly after another counted run, or at the end of a
//     line, because the browser does not show it there either.
//   - a line break <br>: one unit. A <br> that ends a line (nothing but white space follows it
//     before the end of its block or of EditDiv) counts nothing: the browser shows no extra line
//     for it. An empty paragraph <p><br></p> therefore still makes one empty line, through its
//     paragraph boundaries.
//   - a paragraph boundary: one unit where a block element (p, div, li, h1..h6, table rows and
//     cells, ...) starts or ends between two pieces of content. Several block edges in a row make
//     one boundary; no boundary counts before the first or after the last content.
//   - an image: one unit.
//   - a mark span <span class="LM"> counts nothing itself: its keyword counts by its characters,
//     and the escaped brackets around it are text, one unit each. The mark <美男> is 4 units.
// Elements that show nothing (script, style, template, noscript, title, head) count nothing.
//
// SEARCHING
// findtext, findtextpeek, findtextnosel and findbacktext compare the searched text with the flat
// view: letters without regard to case, a run of white space in the searched text (space, tab,
// CR, LF, non-breaking space) against a run of one or more white-space units (spaces,
// non-breaking spaces, line breaks, paragraph boundaries), and images are passed over, so
// "<原声>" finds a mark whose clip icon sits inside it. A match never starts on an image; its end
// is the position after its last matched unit.
//
// PLAIN TEXT
// getSelText and selFromCur(false) give the flat view as text: characters as they are
// (non-breaking spaces as spaces), a line break or a paragraph boundary as CR LF, images as
// nothing. The text is therefore not position-aligned; only the find functions give positions.
//
// HOST ANSWERS
// Calls to window.external are asynchronous (QWebChannel): the page cannot wait for an answer.
// So the host supplies beforehand what the page needs:
//   - the judged find: the host looks at the match first (findtextpeek), asks its JudgeRange
//     judge, hands the answer over with setJudgeAnswer and then calls findtext, all in one host
//     operation. findtext with judgerange and no answer for its match moves past the match.
//   - the paste hook: the host keeps setHostPaste current with whether the clipboard holds what
//     it pastes itself ("VQTTSRes", a picture, or rich text, which it cleans first); the hook cancels the engine's paste then. If the
//     host then pastes nothing after all, it calls allowEnginePasteOnce and pastes through the
//     engine.

'use strict';

var UNIT_CHAR = 0;
var UNIT_SPACE = 1;
var UNIT_BREAK = 2;
var UNIT_PARA = 3;
var UNIT_IMAGE = 4;

var BLOCK_TAGS = {
  ADDRESS: 1, ARTICLE: 1, ASIDE: 1, BLOCKQUOTE: 1, CAPTION: 1, CENTER: 1, DD: 1, DIV: 1, DL: 1,
  DT: 1, FIELDSET: 1, FIGCAPTION: 1, FIGURE: 1, FOOTER: 1, FORM: 1, H1: 1, H2: 1, H3: 1, H4: 1,
  H5: 1, H6: 1, HEADER: 1, HR: 1, LI: 1, MAIN: 1, NAV: 1, OL: 1, P: 1, PRE: 1, SECTION: 1,
  TABLE: 1, TBODY: 1, TD: 1, TFOOT: 1, TH: 1, THEAD: 1, TR: 1, UL: 1
};
var HIDDEN_TAGS = { SCRIPT: 1, STYLE: 1, TEMPLATE: 1, NOSCRIPT: 1, TITLE: 1, HEAD: 1 };

// Whether the clipboard holds what the host pastes itself ("VQTTSRes", a picture, rich text); the host
// keeps this current, since the paste hook cannot wait for its answer.
var hostPaste = false;
// Set by the host when it did not paste after all: the next paste is the engine's own.
var enginePasteOnce = false;
// The host's JudgeRange answer for the next judged findtext: { content: "left,right", answer }.
var judgeAnswer = null;

function editDiv() {
  return document.getElementById('EditDiv');
}

function isCollapsible(c) {
  return c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
}

function isBlock(node) {
  return node.nodeType === 1 && BLOCK_TAGS[node.tagName.toUpperCase()] === 1;
}

function isHidden(node) {
  return node.nodeType === 1 && HIDDEN_TAGS[node.tagName.toUpperCase()] === 1;
}

function isAtom(node) {
  if (node.nodeType !== 1) return false;
  var tag = node.tagName.toUpperCase();
  return tag === 'BR' || tag === 'IMG';
}

function indexInParent(node) {
  var i = 0;
  for (var n = node.previousSibling; n; n = n.previousSibling) i++;
  return i;
}

// The next node after node in document order inside root, not entering node's children; calls
// onLeave for every element left on the way up. Returns null at the end of root.
function nextOutside(root, node, onLeave) {
  while (node && node !== root) {
    if (node.nextSibling) return node.nextSibling;
    node = node.parentNode;
    if (node && node !== root && onLeave) onLeave(node);
  }
  return null;
}

// True when nothing but white space follows br before a block edge or the end of root.
function endsLine(root, br) {
  var edge = false;
  var node = nextOutside(root, br, function (el) { if (isBlock(el)) edge = true; });
  while (node && !edge) {
    if (node.nodeType === 3) {
      var t = node.data;
      for (var i = 0; i < t.length; i++) if (!isCollapsible(t.charAt(i))) return false;
    } else if (node.nodeType === 1 && !isHidden(node)) {
      if (isBlock(node)) return true;
      if (isAtom(node)) return false;
      if (node.firstChild) { node = node.firstChild; continue; }
    }
    node = nextOutside(root, node, function (el) { if (isBlock(el)) edge = true; });
  }
  return true;
}

// The flat view of root: parallel arrays, one entry per unit.
//   kind[i]  UNIT_*
//   ch[i]    the unit's character for searching ('\n' for breaks and boundaries, '\ufffc' for images)
//   node[i], off[i]  CHAR/SPACE: the text node and the offset of the (first) character;
//                    BREAK/IMAGE: the element; PARA: the point right after the boundary.
function Flat(root) {
  this.root = root;
  this.kind = [];
  this.ch = [];
  this.node = [];
  this.off = [];
  this.build();
}

// The flat view is built once and kept until EditDiv changes: the reading looks for every spoken
// word, and a long script would otherwise be walked whole several times per word. Changes are
// seen through a MutationObserver; its pending records are taken at each use, so a change made
// earlier in the same turn of the script is not missed.
var flatCache = null;
var flatObserver = null;

function flatView(root) {
  if (!flatObserver || flatCache === null || flatCache.root !== root ||
      flatObserver.takeRecords().length) {
    if (!flatObserver && typeof MutationObserver === 'function') {
      flatObserver = new MutationObserver(function () { flatCache = null; });
    }
    if (flatObserver) {
      flatObserver.disconnect();
      flatObserver.observe(root, { childList: true, characterData: true, subtree: true });
    }
    flatCache = new Flat(root);
  }
  return flatCache;
}

Flat.prototype.length = function () {
  return this.kind.length;
};

Flat.prototype.push = function (kind, ch, node, off) {
  this.kind.push(kind);
  this.ch.push(ch);
  this.node.push(node);
  this.off.push(off);
};

Flat.prototype.build = function () {
  var self = this;
  var root = this.root;
  var pendingPara = false;

  function lastKind() {
    return self.kind.length ? self.kind[self.kind.length - 1] : -1;
  }
  // White space at the end of a line does not show.
  function endLine() {
    if (lastKind() === UNIT_SPACE) {
      self.kind.pop(); self.ch.pop(); self.node.pop(); self.off.pop();
    }
  }
  function blockEdge() {
    if (!pendingPara) endLine();
    pendingPara = true;
  }
  // Content follows at (node, off): a pending boundary becomes a unit, unless nothing precedes it.
  function flushPara(node, off) {
    if (!pendingPara) return;
    pendingPara = false;
    if (self.kind.length) self.push(UNIT_PARA, '\n', node, off);
  }

  var node = root.firstChild;
  while (node) {
    var descend = false;
    if (node.nodeType === 3) {
      var t = node.data;
      for (var i = 0; i < t.length; i++) {
        var c = t.charAt(i);
        if (isCollapsible(c)) {
          var k = lastKind();
          if (pendingPara || k === -1 || k === UNIT_SPACE || k === UNIT_BREAK || k === UNIT_PARA) continue;
          this.push(UNIT_SPACE, ' ', node, i);
        } else {
          flushPara(node, i);
          this.push(UNIT_CHAR, c, node, i);
        }
      }
    } else if (node.nodeType === 1 && !isHidden(node)) {
      var tag = node.tagName.toUpperCase();
      if (tag === 'BR') {
        if (!pendingPara) endLine();
        flushPara(node.parentNode, indexInParent(node));
        if (!endsLine(root, node)) this.push(UNIT_BREAK, '\n', node, 0);
      } else if (tag === 'IMG') {
        flushPara(node.parentNode, indexInParent(node));
        this.push(UNIT_IMAGE, '\ufffc', node, 0);
      } else {
        if (isBlock(node)) blockEdge();
        if (node.firstChild) descend = true;
        else if (isBlock(node)) blockEdge();
      }
    }
    if (descend) {
      node = node.firstChild;
    } else {
      node = nextOutside(root, node, function (el) { if (isBlock(el)) blockEdge(); });
    }
  }
  endLine();
};

// The DOM point before unit i (only used for i == 0 and for content units).
Flat.prototype.before = function (i) {
  var k = this.kind[i];
  if (k === UNIT_CHAR || k === UNIT_SPACE) return { node: this.node[i], offset: this.off[i] };
  if (k === UNIT_PARA) return { node: this.node[i], offset: this.off[i] };
  return { node: this.node[i].parentNode, offset: indexInParent(this.node[i]) };
};

// The DOM point after unit i.
Flat.prototype.after = function (i) {
  var k = this.kind[i];
  if (k === UNIT_CHAR || k === UNIT_SPACE) return { node: this.node[i], offset: this.off[i] + 1 };
  if (k === UNIT_PARA) return { node: this.node[i], offset: this.off[i] };
  return { node: this.node[i].parentNode, offset: indexInParent(this.node[i]) + 1 };
};

// The DOM point of position p (clamped to the flat view).
Flat.prototype.pointAt = function (p) {
  var n = this.length();
  p = clampInt(p, 0, n);
  if (n === 0) return { node: this.root, offset: 0 };
  if (p === 0) return this.before(0);
  return this.after(p - 1);
};

// An equivalent point on a text node or right beside a line break or image, so that points the
// browser may hold in different forms (inside a paragraph element, or inside its text) compare
// the same. A point before a child moves forward into it, a point at the end moves backward.
function canonicalPoint(node, offset) {
  if (node.nodeType === 3) return { node: node, offset: offset };
  var kids = node.childNodes;
  var n;
  if (offset < kids.length) {
    n = kids[offset];
    for (;;) {
      if (n.nodeType === 3) return { node: n, offset: 0 };
      if (n.nodeType === 1 && !isAtom(n) && !isHidden(n) && n.firstChild) { n = n.firstChild; continue; }
      return { node: n.parentNode, offset: indexInParent(n) };
    }
  }
  if (offset > 0 && kids.length) {
    n = kids[kids.length - 1];
    for (;;) {
      if (n.nodeType === 3) return { node: n, offset: n.data.length };
      if (n.nodeType === 1 && !isAtom(n) && !isHidden(n) && n.lastChild) { n = n.lastChild; continue; }
      return { node: n.parentNode, offset: indexInParent(n) + 1 };
    }
  }
  return { node: node, offset: offset };
}

// The position of a DOM point: the number of units that end at or before it.
Flat.prototype.positionOf = function (node, offset) {
  var root = this.root;
  var n = this.length();
  try {
    var whole = document.createRange();
    whole.selectNodeContents(root);
    var where = whole.comparePoint(node, offset);
    if (where < 0) return 0;
    if (where > 0) return n;
  } catch (e) {
    return 0;
  }
  var p = canonicalPoint(node, offset);
  var at = document.createRange();
  at.setStart(p.node, p.offset);
  var lo = 0;
  var hi = n;
  while (lo < hi) {
    var mid = (lo + hi) >> 1;
    var a = this.after(mid);
    if (at.comparePoint(a.node, a.offset) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
};

Flat.prototype.isSpace = function (i) {
  var k = this.kind[i];
  return k === UNIT_SPACE || k === UNIT_BREAK || k === UNIT_PARA ||
         (k === UNIT_CHAR && this.ch[i] === '\u00a0');
};

// The plain text of units [from, to).
Flat.prototype.text = function (from, to) {
  var out = [];
  for (var i = from; i < to; i++) {
    var k = this.kind[i];
    if (k === UNIT_CHAR) out.push(this.ch[i] === '\u00a0' ? ' ' : this.ch[i]);
    else if (k === UNIT_SPACE) out.push(' ');
    else if (k === UNIT_BREAK || k === UNIT_PARA) out.push('\r\n');
  }
  return out.join('');
};

function lowerChar(c) {
  var l = c.toLowerCase();
  return l.length === 1 ? l : c;
}

// The searched text as tokens: { space: true } for a run of white space, else { c: lower-case char }.
function needleTokens(text) {
  var tokens = [];
  text = String(text);
  for (var i = 0; i < text.length; i++) {
    var c = text.charAt(i);
    if (isCollapsible(c) || c === '\u00a0') {
      if (!tokens.length || !tokens[tokens.length - 1].space) tokens.push({ space: true });
    } else {
      tokens.push({ c: lowerChar(c) });
    }
  }
  return tokens;
}

// The end of a match of tokens starting at unit i, or -1.
Flat.prototype.matchAt = function (i, tokens) {
  var n = this.length();
  if (i >= n || this.kind[i] === UNIT_IMAGE) return -1;
  var j = i;
  var end = i;
  for (var t = 0; t < tokens.length; t++) {
    var tok = tokens[t];
    if (tok.space) {
      var count = 0;
      while (j < n) {
        if (this.kind[j] === UNIT_IMAGE) { j++; continue; }
        if (!this.isSpace(j)) break;
        j++;
        end = j;
        count++;
      }
      if (!count) return -1;
    } else {
      while (j < n && this.kind[j] === UNIT_IMAGE) j++;
      if (j >= n || this.isSpace(j) || lowerChar(this.ch[j]) !== tok.c) return -1;
      j++;
      end = j;
    }
  }
  return end;
};

// The first match at or after position from: [start, end] or null.
Flat.prototype.findForward = function (text, from) {
  var tokens = needleTokens(text);
  if (!tokens.length) return null;
  for (var i = clampInt(from, 0, this.length()); i < this.length(); i++) {
    var e = this.matchAt(i, tokens);
    if (e >= 0) return [i, e];
  }
  return null;
};

// The last match that ends at or before position to: [start, end] or null.
Flat.prototype.findBackward = function (text, to) {
  var tokens = needleTokens(text);
  if (!tokens.length) return null;
  to = clampInt(to, 0, this.length());
  for (var i = to - 1; i >= 0; i--) {
    var e = this.matchAt(i, tokens);
    if (e >= 0 && e <= to) return [i, e];
  }
  return null;
};

function clampInt(v, lo, hi) {
  v = Math.trunc(Number(v));
  if (!isFinite(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

function focusEditor() {
  var root = editDiv();
  if (document.activeElement !== root) root.focus({ preventScroll: true });
  return root;
}

// The selection's range when it lies in EditDiv, else null.
function selRange(root) {
  var sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  var r = sel.getRangeAt(0);
  if (!root.contains(r.startContainer) || !root.contains(r.endContainer)) return null;
  return r;
}

// The selection's [start, end] positions; a selection outside EditDiv counts as the start.
function selPositions(flat) {
  var r = selRange(flat.root);
  if (!r) return [0, 0];
  var a = flat.positionOf(r.startContainer, r.startOffset);
  var b = r.collapsed ? a : flat.positionOf(r.endContainer, r.endOffset);
  return [a, b < a ? a : b];
}

function selectPositions(flat, left, right) {
  var a = flat.pointAt(left);
  var b = right === left ? a : flat.pointAt(right);
  window.getSelection().setBaseAndExtent(a.node, a.offset, b.node, b.offset);
  revealSelection(flat.root);
}

// Scrolls EditDiv so that the selection's end is in view, as a selected word should be.
function revealSelection(root) {
  var sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return;
  var r = sel.getRangeAt(0).cloneRange();
  var rect = r.getBoundingClientRect();
  if (!rect || (rect.top === 0 && rect.bottom === 0 && rect.left === 0)) {
    var rects = r.getClientRects();
    if (!rects.length) return;
    rect = rects[rects.length - 1];
  }
  var box = root.getBoundingClientRect();
  if (rect.bottom > box.bottom) root.scrollTop += rect.bottom - box.bottom + 4;
  else if (rect.top < box.top) root.scrollTop -= box.top - rect.top + 4;
}

function rangeHtml(range) {
  var holder = document.createElement('div');
  holder.appendChild(range.cloneContents());
  return holder.innerHTML;
}

// ---- Page functions called by the host ----

function setEditable(enabled) {
  editDiv().contentEditable = (enabled === true || enabled === 'true') ? 'true' : 'false';
}

function getCurPos() {
  var root = focusEditor();
  return selPositions(flatView(root))[0];
}

function getCurRangePos() {
  var root = focusEditor();
  var p = selPositions(flatView(root));
  return p[0] + ',' + p[1];
}

function setCurPos(cur) {
  var root = focusEditor();
  var flat = flatView(root);
  selectPositions(flat, clampInt(cur, 0, flat.length()), clampInt(cur, 0, flat.length()));
}

function setCurRangePos(left, right) {
  var root = focusEditor();
  var flat = flatView(root);
  var a = clampInt(left, 0, flat.length());
  var b = clampInt(right, 0, flat.length());
  if (b < a) { var t = a; a = b; b = t; }
  selectPositions(flat, a, b);
}

function selFromCur(getHTML) {
  var root = focusEditor();
  var r = selRange(root);
  var copy = document.createRange();
  if (r) copy.setStart(r.startContainer, r.startOffset);
  else copy.setStart(root, 0);
  copy.setEnd(root, root.childNodes.length);
  if (getHTML === true || getHTML === 'true') return rangeHtml(copy);
  var flat = flatView(root);
  return flat.text(flat.positionOf(copy.startContainer, copy.startOffset), flat.length());
}

function getSelHTML() {
  var r = selRange(editDiv());
  return r ? rangeHtml(r) : '';
}

function getSelText() {
  var root = editDiv();
  var flat = flatView(root);
  var p = selPositions(flat);
  return flat.text(p[0], p[1]);
}

function AddOnPos(html) {
  var root = focusEditor();
  if (!selRange(root)) return 0;
  html = String(html);
  // An empty insertion removes the selection (the host's cut).
  if (html === '') document.execCommand('delete', false, null);
  else document.execCommand('insertHTML', false, html);
  return 1;
}

// The engine's editing commands on the selection ("Bold", "FontSize", "Undo", ...). Answers
// whether the engine carried the command out.
function execEditCommand(name, value) {
  focusEditor();
  var v = (value === undefined || value === null) ? null : String(value);
  return document.execCommand(String(name), false, v) ? 1 : 0;
}

function findtextnosel(StartPos, text) {
  var flat = flatView(editDiv());
  var start = Math.trunc(Number(StartPos)) || 0;
  var m = flat.findForward(text, start);
  if (!m) return '0,0';
  return (m[0] - start) + ',' + (m[1] - start);
}

// The match findtext would take, as "left,right" from the selection's end; nothing changes.
function findtextpeek(text) {
  var flat = flatView(editDiv());
  var from = selPositions(flat)[1];
  var m = flat.findForward(text, from);
  if (!m) return '0,0';
  return (m[0] - from) + ',' + (m[1] - from);
}

// Hands findtext the host's JudgeRange answer for the match "left,right" it is about to judge.
function setJudgeAnswer(content, answer) {
  judgeAnswer = { content: String(content), answer: String(answer) };
}

function findtext(text, judgerange) {
  var root = focusEditor();
  var flat = flatView(root);
  var from = selPositions(flat)[1];
  var supplied = judgeAnswer;
  judgeAnswer = null;
  var m = flat.findForward(text, from);
  if (!m) return '0,0';
  var left = m[0] - from;
  var right = m[1] - from;
  var judge = judgerange === true || judgerange === 'true';
  if (judge && supplied && supplied.content === left + ',' + right && supplied.answer === '1') {
    selectPositions(flat, m[0], m[1]);
  } else {
    selectPositions(flat, m[1], m[1]);
    left = right;
  }
  return left + ',' + right;
}

function findbacktext(text) {
  var root = focusEditor();
  var flat = flatView(root);
  var m = flat.findBackward(text, selPositions(flat)[0]);
  if (!m) return false;
  selectPositions(flat, m[0], m[1]);
  return true;
}

// Kept current by the host whenever the clipboard changes.
function setHostPaste(enabled) {
  hostPaste = enabled === true || enabled === 'true';
}

// ---- Hooks: page to host ----

function callHost(type, content) {
  var ext = window.external;
  if (ext && typeof ext.iecall === 'function') ext.iecall(type, content);
}

function allowEnginePasteOnce() {
  enginePasteOnce = true;
}

function pasteHook() {
  if (enginePasteOnce) {
    enginePasteOnce = false;
    return true;
  }
  callHost('OnPaste', '');
  return !hostPaste;
}

// Copy and cut hand the host the selection's HTML: it cannot ask for it while it handles them.
function copyHook() {
  callHost('OnCopy', getSelHTML());
  return false;
}

function cutHook() {
  callHost('OnCut', getSelHTML());
  return false;
}

function keyHook() {
  callHost('OnKeyDown', '');
  return true;
}

// A clip icon asks the host for its clip editor when double-clicked, answered here by the
// icon's name ("audioimg_" or "musicimg_" + number). The icons' own double-click attribute stays
// in the document for the file format, but the page's security policy never runs it.
document.addEventListener('dblclick', function (e) {
  var t = e.target;
  if (!t || String(t.tagName).toLowerCase() !== 'img') return;
  if (!editDiv().contains(t)) return;
  var m = /^(audio|music)img_(\d+)$/i.exec(String(t.getAttribute('name') || ''));
  if (m) callHost(m[1].toLowerCase() === 'music' ? 'Music' : 'Audio', m[2]);
});

// ---- Dragging ----
// A selection dragged inside EditDiv is moved here, not by the engine: it lands where the mouse
// is released (not at all when released inside itself), clip icons and marks with it, and one
// undo puts it back. The move is one replacement of the stretch from the passage to the drop
// point by that stretch in the new order. Text dragged in from other programs comes as plain
// text: its markup would bypass the host's clean-up of pasted rich text.

// The passage being dragged: { left, right } positions, or null.
var dragSource = null;

function dropPosition(flat, e) {
  var r = document.caretRangeFromPoint ? document.caretRangeFromPoint(e.clientX, e.clientY) : null;
  if (!r || !flat.root.contains(r.startContainer)) return -1;
  return flat.positionOf(r.startContainer, r.startOffset);
}

function positionsHtml(flat, left, right) {
  var a = flat.pointAt(left);
  var b = flat.pointAt(right);
  var r = document.createRange();
  r.setStart(a.node, a.offset);
  r.setEnd(b.node, b.offset);
  return rangeHtml(r);
}

// Moves the passage [left, right) to position p, as one editing step; the moved passage stays
// selected.
function movePassage(root, left, right, p) {
  var flat = flatView(root);
  var moved = positionsHtml(flat, left, right);
  var from;
  var to;
  var html;
  if (p > right) {
    from = left;
    to = p;
    html = positionsHtml(flat, right, p) + moved;
  } else {
    from = p;
    to = right;
    html = moved + positionsHtml(flat, p, left);
  }
  selectPositions(flat, from, to);
  document.execCommand('insertHTML', false, html);
  // Before the drop point nothing moved; after it, the caret ends the moved passage (spaces
  // that met where it was taken out may have merged, so counting from the front can be off).
  var after = flatView(root);
  var length = right - left;
  if (p > right) {
    var end = selPositions(after)[1];
    selectPositions(after, end - length, end);
  } else {
    selectPositions(after, p, p + length);
  }
}

function onDragStart(e) {
  var root = editDiv();
  var r = selRange(root);
  dragSource = null;
  if (!r || r.collapsed) return;
  var p = selPositions(flatView(root));
  if (p[0] < p[1]) dragSource = { left: p[0], right: p[1] };
}

function onDrop(e) {
  var root = editDiv();
  var source = dragSource;
  dragSource = null;
  e.preventDefault();
  var flat = flatView(root);
  var p = dropPosition(flat, e);
  if (p < 0) return;
  focusEditor();
  if (source) {
    if (p >= source.left && p <= source.right) return;
    movePassage(root, source.left, source.right, p);
  } else {
    var text = e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
    if (!text) return;
    selectPositions(flat, p, p);
    document.execCommand('insertText', false, text);
  }
  callHost('OnKeyDown', '');
}

// The editor's hooks, bound here because the page runs no inline script: a hook that answers
// false cancels the engine's own paste, copy or cut.
function bindHooks(root) {
  var hooks = { paste: pasteHook, copy: copyHook, cut: cutHook, keydown: keyHook };
  Object.keys(hooks).forEach(function (type) {
    root.addEventListener(type, function (e) {
      if (hooks[type]() === false) e.preventDefault();
    });
  });
  root.addEventListener('dragstart', onDragStart);
  root.addEventListener('drop', onDrop);
  root.addEventListener('dragend', function () { dragSource = null; });
}

// New paragraphs are <p> elements, as the script markup expects.
document.addEventListener('DOMContentLoaded', function () {
  bindHooks(editDiv());
  document.execCommand('defaultParagraphSeparator', false, 'p');
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    window.external = channel.objects.external;
    if (window.external && typeof window.external.pageReady === 'function') window.external.pageReady();
  });
});
