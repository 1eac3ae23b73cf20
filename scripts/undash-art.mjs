#!/usr/bin/env node
// Rewrites dashed outlines in SVG art as plain strokes of one path per outline, each dash a
// subpath of its own: `node scripts/undash-art.mjs content/art/*.svg`.
//
// The desktop device's rasteriser (the one inside SDL_image 2.6) strokes the last piece of a
// dashed line without preparing it, which comes out as dark bars and blocks on big screens.
// Plain strokes it draws right, so the art carries its dashes already cut. Lines, quadratic
// curves and arcs are cut exactly (curves are split, not flattened), so the dashes stay smooth
// at any size. The dash pattern starts afresh on every subpath and, on a closed one, the last
// dash runs on into the first, as a browser draws it.
//
// Handles <rect>, <circle> and <path> with absolute M, L, H, V, Q, A and Z, which is what the
// art uses; anything else is reported and left as it is.
import fs from 'node:fs';

const num = (v) => Number(Number(v).toFixed(2)).toString();
const pt = (p) => `${num(p.x)},${num(p.y)}`;
const lerp = (a, b, t) => ({x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t});

function line(a, b) {
    return {
        at: (t) => lerp(a, b, t),
        piece: (t0, t1) => `L${pt(lerp(a, b, t1))}`,
    };
}

function quad(a, c, b) {
    const at = (t) => lerp(lerp(a, c, t), lerp(c, b, t), t);
    return {
        at,
        // The control point of the piece between t0 and t1 (blossom of the curve at t0, t1).
        piece: (t0, t1) => `Q${pt(lerp(lerp(a, c, t0), lerp(c, b, t0), t1))} ${pt(at(t1))}`,
    };
}

// An elliptical arc by its centre: angle th0 + t * dth, axes rotated by phi (radians).
function arc(cx, cy, rx, ry, phi, th0, dth) {
    const cos = Math.cos(phi), sin = Math.sin(phi);
    const at = (t) => {
        const th = th0 + dth * t;
        const ex = rx * Math.cos(th), ey = ry * Math.sin(th);
        return {x: cx + cos * ex - sin * ey, y: cy + sin * ex + cos * ey};
    };
    const deg = num((phi * 180) / Math.PI);
    return {
        at,
        piece: (t0, t1) => {
            const large = Math.abs(dth * (t1 - t0)) > Math.PI ? 1 : 0;
            return `A${num(rx)},${num(ry)} ${deg} ${large} ${dth > 0 ? 1 : 0} ${pt(at(t1))}`;
        },
    };
}

// The endpoint form of an SVG arc to its centre form (SVG 1.1 implementation notes, F.6.5).
function arcFromEndpoints(p0, rx, ry, deg, large, sweep, p1) {
    if (rx === 0 || ry === 0) return line(p0, p1);
    const phi = (deg * Math.PI) / 180, cos = Math.cos(phi), sin = Math.sin(phi);
    const dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
    const x1 = cos * dx + sin * dy, y1 = -sin * dx + cos * dy;
    rx = Math.abs(rx);
    ry = Math.abs(ry);
    const grow = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (grow > 1) {
        rx *= Math.sqrt(grow);
        ry *= Math.sqrt(grow);
    }
    const num2 = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    const k = (large === sweep ? -1 : 1) * Math.sqrt(Math.max(0, num2 / den));
    const cxp = (k * rx * y1) / ry, cyp = (-k * ry * x1) / rx;
    const cx = cos * cxp - sin * cyp + (p0.x + p1.x) / 2, cy = sin * cxp + cos * cyp + (p0.y + p1.y) / 2;
    const angle = (ux, uy, vx, vy) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    const th0 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    let dth = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    if (!sweep && dth > 0) dth -= 2 * Math.PI;
    if (sweep && dth < 0) dth += 2 * Math.PI;
    return arc(cx, cy, rx, ry, phi, th0, dth);
}

// Arc length by a fine table, so a length along the segment can be turned back into t.
const kSamples = 256;
function measure(seg) {
    const lengths = [0];
    let prev = seg.at(0);
    for (let i = 1; i <= kSamples; ++i) {
        const p = seg.at(i / kSamples);
        lengths.push(lengths[i - 1] + Math.hypot(p.x - prev.x, p.y - prev.y));
        prev = p;
    }
    seg.length = lengths[kSamples];
    seg.tAt = (s) => {
        if (s <= 0) return 0;
        if (s >= seg.length) return 1;
        let i = 1;
        while (lengths[i] < s) ++i;
        return (i - 1 + (s - lengths[i - 1]) / (lengths[i] - lengths[i - 1])) / kSamples;
    };
    return seg;
}

// Subpaths of an element as {segments, closed}.
function outline(tag, a) {
    const f = (k, d = 0) => (a[k] === undefined ? d : Number(a[k]));
    if (tag === 'circle') {
        const cx = f('cx'), cy = f('cy'), r = f('r');
        return [{segments: [arc(cx, cy, r, r, 0, 0, 2 * Math.PI)], closed: true}];
    }
    if (tag === 'rect') {
        const x = f('x'), y = f('y'), w = f('width'), h = f('height');
        let rx = a.rx === undefined ? f('ry') : f('rx'), ry = a.ry === undefined ? rx : f('ry');
        rx = Math.min(rx, w / 2);
        ry = Math.min(ry, h / 2);
        const segs = [];
        const edge = (p, q) => {
            if (Math.hypot(q.x - p.x, q.y - p.y) > 1e-9) segs.push(line(p, q));
        };
        const corner = (cx, cy, th0) => {
            if (rx > 0 && ry > 0) segs.push(arc(cx, cy, rx, ry, 0, th0, Math.PI / 2));
        };
        // Clockwise from the end of the top-left corner, as SVG lays a rectangle out.
        edge({x: x + rx, y}, {x: x + w - rx, y});
        corner(x + w - rx, y + ry, -Math.PI / 2);
        edge({x: x + w, y: y + ry}, {x: x + w, y: y + h - ry});
        corner(x + w - rx, y + h - ry, 0);
        edge({x: x + w - rx, y: y + h}, {x: x + rx, y: y + h});
        corner(x + rx, y + h - ry, Math.PI / 2);
        edge({x, y: y + h - ry}, {x, y: y + ry});
        corner(x + rx, y + ry, Math.PI);
        return [{segments: segs, closed: true}];
    }
    const tokens = a.d.match(/[A-Za-z]|-?[0-9]*\.?[0-9]+(?:e-?[0-9]+)?/g);
    const subpaths = [];
    let cur = null, start = null, p = null, cmd = null;
    for (let i = 0; i < tokens.length;) {
        if (/[A-Za-z]/.test(tokens[i])) cmd = tokens[i++];
        const n = () => Number(tokens[i++]);
        if (cmd === 'M') {
            p = start = {x: n(), y: n()};
            cur = {segments: [], closed: false};
            subpaths.push(cur);
            cmd = 'L';
        } else if (cmd === 'L' || cmd === 'H' || cmd === 'V') {
            const q = cmd === 'L' ? {x: n(), y: n()} : cmd === 'H' ? {x: n(), y: p.y} : {x: p.x, y: n()};
            cur.segments.push(line(p, q));
            p = q;
        } else if (cmd === 'Q') {
            const c = {x: n(), y: n()}, q = {x: n(), y: n()};
            cur.segments.push(quad(p, c, q));
            p = q;
        } else if (cmd === 'A') {
            const rx = n(), ry = n(), deg = n(), large = n(), sweep = n(), q = {x: n(), y: n()};
            cur.segments.push(arcFromEndpoints(p, rx, ry, deg, large, sweep, q));
            p = q;
        } else if (cmd === 'Z') {
            if (Math.hypot(p.x - start.x, p.y - start.y) > 1e-9) cur.segments.push(line(p, start));
            cur.closed = true;
            p = start;
            cmd = null;
        } else {
            throw new Error(`path command ${cmd} is not handled`);
        }
    }
    return subpaths;
}

// The dashes of one subpath as path data, each "M..." with its pieces.
function dashes(sub, pattern) {
    const segs = sub.segments.map(measure);
    const out = [];
    let on = true, k = 0, left = pattern[0];
    let current = null;
    for (const seg of segs) {
        let s = 0;
        while (seg.length - s > 1e-9) {
            const step = Math.min(left, seg.length - s);
            if (on) {
                const t0 = seg.tAt(s), t1 = seg.tAt(s + step);
                if (!current) current = `M${pt(seg.at(t0))}`;
                current += seg.piece(t0, t1);
            }
            s += step;
            left -= step;
            if (left <= 1e-9) {
                if (on && current) out.push(current);
                if (on) current = null;
                on = !on;
                k = (k + 1) % pattern.length;
                left = pattern[k];
            }
        }
    }
    if (current) {
        // A closed outline that ends inside a dash carries it on into the first one.
        if (sub.closed && pattern[0] > 0 && out.length > 0) out[0] = current + out[0].replace(/^M[^A-Za-z]*/, '');
        else out.push(current);
    }
    return out.join('');
}

const strokeAttrs = ['stroke', 'stroke-width', 'stroke-opacity', 'stroke-linecap', 'stroke-linejoin', 'stroke-miterlimit'];

function parseAttrs(text) {
    const a = {};
    for (const m of text.matchAll(/([a-zA-Z:-]+)="([^"]*)"/g)) a[m[1]] = m[2];
    return a;
}

function rewrite(svg, file) {
    return svg.replace(/<(rect|circle|path)\s([^>]*?stroke-dasharray="[^"]*"[^>]*?)\/>/g, (whole, tag, body) => {
        const a = parseAttrs(body);
        const pattern = a['stroke-dasharray'].split(/[\s,]+/).map(Number);
        if (pattern.length % 2) pattern.push(...pattern);
        if (pattern.some((v) => !(v >= 0)) || pattern.every((v) => v === 0)) {
            console.error(`${file}: dash pattern "${a['stroke-dasharray']}" left as it is`);
            return whole;
        }
        let d;
        try {
            d = outline(tag, a).map((sub) => dashes(sub, pattern)).join('');
        } catch (e) {
            console.error(`${file}: ${e.message}; left as it is`);
            return whole;
        }
        const keep = (names) => names.filter((k) => a[k] !== undefined).map((k) => ` ${k}="${a[k]}"`).join('');
        const shape = body.replace(/\s*stroke[a-z-]*="[^"]*"/g, '');
        const fill = a.fill === 'none' ? '' : `<${tag} ${shape} stroke="none"/>`;
        return `${fill}<path d="${d}" fill="none"${keep(strokeAttrs)}/>`;
    });
}

for (const file of process.argv.slice(2)) {
    const before = fs.readFileSync(file, 'utf8');
    const after = rewrite(before, file);
    if (after !== before) {
        fs.writeFileSync(file, after);
        console.log(`${file}: dashes cut`);
    }
}
