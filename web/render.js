// Diagram sources and their configuration arrive only as Base64 arguments; a render is started
// by _startRender and its JSON answer fetched by _pollRender, so no call blocks the page.
// Sources come from other machines too (sync, import, the agent): the renderer runs at its
// strictest level and the picture is cleaned of anything that could run once shown.
window.skerrowJobs = {};     // job id -> JSON text once done
window.skerrowPictures = {}; // render id -> the cleaned SVG element, kept for its capture
var kBase = { startOnLoad: false, securityLevel: 'strict', theme: 'base' };
mermaid.initialize(kBase);

function skerrowDiagramReady() {
  return !!(window.mermaid && typeof mermaid.render === 'function' && typeof mermaid.initialize === 'function');
}

function fromBase64(text) {
  var bytes = atob(text), out = new Uint8Array(bytes.length);
  for (var i = 0; i < bytes.length; ++i) out[i] = bytes.charCodeAt(i);
  return new TextDecoder('utf-8').decode(out);
}

function message(e) { return String(e && e.message ? e.message : e); }

function finishJob(id, value) { window.skerrowJobs[id] = JSON.stringify(value); }

// The renderer's own settings from the configuration; what may not change stays fixed.
function settingsOf(cfg) {
  var s = { startOnLoad: false, theme: 'base', themeVariables: cfg.themeVariables || {}, themeCSS: cfg.themeCSS || '' };
  var sub = cfg.subConfig || {};
  Object.keys(sub).forEach(function (kind) { s[kind] = sub[kind]; });
  if (s.themeVariables.fontFamily) s.fontFamily = s.themeVariables.fontFamily;
  s.securityLevel = 'strict';
  s.maxTextSize = 200000;
  return s;
}

// Removes anything that could run or reach out once the picture is shown somewhere.
function clean(svg) {
  Array.prototype.slice.call(svg.querySelectorAll('script, iframe, object, embed')).forEach(function (n) { n.remove(); });
  Array.prototype.slice.call(svg.querySelectorAll('*')).concat([svg]).forEach(function (n) {
    Array.prototype.slice.call(n.attributes).forEach(function (a) {
      var name = a.name.toLowerCase(), value = a.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
      if (name.indexOf('on') === 0) n.removeAttribute(a.name);
      else if ((name === 'href' || name === 'xlink:href' || name === 'src' || name === 'action' || name === 'formaction') &&
               !(value.indexOf('#') === 0 || value.indexOf('data:image/') === 0 || value === ''))
        n.removeAttribute(a.name);
    });
  });
}

function applyPatches(svg, patches) {
  (patches || []).forEach(function (p) {
    var nodes;
    try { nodes = svg.querySelectorAll(p.s); } catch (e) { return; }
    Array.prototype.forEach.call(nodes, function (n) {
      if (p.t && n.tagName.toLowerCase() !== String(p.t).toLowerCase()) return;
      Object.keys(p.a || {}).forEach(function (k) { n.setAttribute(k, String(p.a[k])); });
    });
  });
}

// The renderer colours a flow diagram's nodes from its own palette; the theme's scale wins.
function applySankey(svg, cfg) {
  if (!cfg.sankeyColors && !cfg.sankeyFontSize) return;
  var map = {};
  if (cfg.sankeyColors && cfg.sankeyColors.length) {
    Array.prototype.forEach.call(svg.querySelectorAll('.node rect'), function (r, i) {
      var next = cfg.sankeyColors[i % cfg.sankeyColors.length], old = r.getAttribute('fill');
      if (old) map[old.toLowerCase()] = next;
      r.setAttribute('fill', next);
    });
    Array.prototype.forEach.call(svg.querySelectorAll('stop'), function (s) {
      var old = (s.getAttribute('stop-color') || '').toLowerCase();
      if (map[old]) s.setAttribute('stop-color', map[old]);
    });
  }
  if (cfg.sankeyFontSize)
    Array.prototype.forEach.call(svg.querySelectorAll('text'), function (t) { t.setAttribute('font-size', cfg.sankeyFontSize); });
}

// The picture's box with a small margin of background around it: some kinds draw up to their
// edge, and the trim of the capture takes its background from a corner.
var kMargin = 4;
function sizeOf(svg) {
  var vb = (svg.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(parseFloat);
  if (!(vb.length === 4 && vb[2] > 0 && vb[3] > 0)) {
    var host = document.getElementById('host');
    host.appendChild(svg);
    var box = svg.getBBox();
    host.removeChild(svg);
    vb = [box.x, box.y, box.width, box.height];
  }
  if (!(vb[2] > 0 && vb[3] > 0)) return { w: 0, h: 0 };
  vb = [vb[0] - kMargin, vb[1] - kMargin, vb[2] + 2 * kMargin, vb[3] + 2 * kMargin];
  svg.setAttribute('viewBox', vb.join(' '));
  return { w: vb[2], h: vb[3] };
}

async function renderJob(id, source, cfg) {
  Object.keys(window.skerrowPictures).forEach(function (k) { delete window.skerrowPictures[k]; });
  mermaid.initialize(settingsOf(cfg));
  // A page without a view has no width of its own; kinds that fill their container get one.
  var stage = document.getElementById('stage');
  stage.style.width = (cfg.renderWidth > 0 ? cfg.renderWidth : 1200) + 'px';
  var out;
  try {
    out = await mermaid.render('m' + id, source, stage);
  } finally {
    // A failed render leaves its scratch element behind.
    stage.textContent = '';
    ['m' + id, 'dm' + id, 'im' + id].forEach(function (e) { var n = document.getElementById(e); if (n) n.remove(); });
    mermaid.initialize(kBase);
  }
  // Parsed apart from the page (nothing in it runs there), as the renderer wrote it: HTML.
  var svg = new DOMParser().parseFromString('<!DOCTYPE html><body>' + out.svg, 'text/html').querySelector('body > svg');
  if (!svg) throw new Error('The renderer gave no picture');
  svg = document.importNode(svg, true);
  clean(svg);
  applyPatches(svg, cfg.domPatches);
  applySankey(svg, cfg);
  var size = sizeOf(svg);
  var width = size.w, height = size.h;
  if (cfg.renderWidth > 0) {
    height = height * cfg.renderWidth / width;
    width = cfg.renderWidth;
  }
  // The renderer writes width 100% with a maximum; the picture gets its own size instead.
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  svg.style.removeProperty('max-width');
  var background = cfg.effectiveBackground || (cfg.themeVariables || {}).background || '#ffffff';
  svg.style.backgroundColor = background;
  window.skerrowPictures[id] = { svg: svg, background: background };
  return {
    success: true, width: width, height: height, svg: new XMLSerializer().serializeToString(svg),
    _diag: { variables: Object.keys(cfg.themeVariables || {}).length, background: background }
  };
}

function _startRender(id, sourceB64, configB64, scale) {
  window.skerrowJobs[id] = null;
  var source, cfg;
  try {
    source = fromBase64(sourceB64);
    cfg = JSON.parse(fromBase64(configB64));
    if (!cfg || typeof cfg !== 'object') cfg = {};
  } catch (e) {
    finishJob(id, { success: false, error: 'Unreadable render arguments: ' + message(e) });
    return true;
  }
  renderJob(id, source, cfg).then(function (r) { finishJob(id, r); },
                                  function (e) { finishJob(id, { success: false, error: message(e) }); });
  return true;
}

// null while the job runs; its JSON text once, after which the job is forgotten.
function _pollRender(id) {
  var v = window.skerrowJobs[id];
  if (v === undefined || v === null) return null;
  delete window.skerrowJobs[id];
  return v;
}

// Draws the kept picture of render id into a canvas of width x height pixels on its background.
function _startCapture(captureId, width, height) {
  window.skerrowJobs[captureId] = null;
  var picture = window.skerrowPictures[captureId.replace(/^cap_/, '')];
  if (!picture) { finishJob(captureId, { success: false, error: 'No rendered picture to capture' }); return true; }
  var svg = picture.svg.cloneNode(true);
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  var text = new XMLSerializer().serializeToString(svg);
  var img = new Image();
  img.onload = function () {
    try {
      var c = document.createElement('canvas');
      c.width = width; c.height = height;
      var g = c.getContext('2d');
      g.fillStyle = picture.background;
      g.fillRect(0, 0, width, height);
      g.drawImage(img, 0, 0, width, height);
      finishJob(captureId, { success: true, png: c.toDataURL('image/png').replace(/^data:image\/png;base64,/, '') });
    } catch (e) {
      finishJob(captureId, { success: false, error: message(e) });
    }
  };
  img.onerror = function () { finishJob(captureId, { success: false, error: 'The picture did not load as an image' }); };
  img.src = 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(text)));
  return true;
}
