// The scene: a scaly snake swaying among vines, ray-marched against a signed distance field.
// No version directive: desktop drivers compile this as GLSL 1.10.
#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform float iHeight;
uniform float iTime;
uniform float iWidth;
uniform float iRed;
uniform float iGreen;
uniform float iBlue;
// How this frame is drawn. 0: every pixel marched. 1: the coverage of tiles of iTile x iTile
// pixels of a frame iWidth x iHeight, one pixel per tile, white where a ray of the tile may
// come near the snake. 2: the frame itself, marching only the pixels whose tile iCoverage
// marks; the others cannot meet the snake and are background at once.
uniform float iPass;
uniform float iTile;
uniform sampler2D iCoverage;

#define MAX_STEPS 200
#define MAX_DIST 60.0
#define SURF_DIST 0.01
#define CAM_MOVE 1.0
#define CAM_ZOOM 6.0
// The body's scale texture exists only nearer than this to the plain tube.
#define SCALES_NEAR 0.1
// The march leaves the head's relief out while the head is farther than this, or than
// HEAD_LEAVING once the ray moves away from it.
#define HEAD_FAR 0.5
#define HEAD_LEAVING 0.2
// A ray whose cheap distance stays above HEAD_CLEAR passes the head untouched: it may march on
// the bound there, and keeps that march once every surface is HEAD_PASSED away.
#define HEAD_CLEAR 0.05
#define HEAD_PASSED 1.0
// How often a ray may pass from the cheaper distances to the full one and back.
#define MARCH_STRETCHES 4

#define MAT_TONGUE 1.0
#define MAT_BODY 3.0
#define MAT_EYE 4.0

// Values that depend on iTime alone: main() sets them once per pixel, not once per distance.
float headSwayAngle;
float bodyPhase;
float tongueOut;
float tongueZigzag;

// ---------------------------------------------------------------------------
// Shared helpers

// A smooth step written out, because half of its uses have the edges reversed
// (falling from 1 to 0), which smoothstep() leaves undefined.
float S(float e0, float e1, float x)
{
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Used as "pair *= Rot(a)": turns (u, v) into (u cos a - v sin a, u sin a + v cos a).
mat2 Rot(float a)
{
    float s = sin(a);
    float c = cos(a);
    return mat2(c, -s, s, c);
}

// Where a line enters and leaves a sphere (xyz centre, w radius); MAX_DIST twice on a miss.
vec2 RaySphere(vec3 ro, vec3 rd, vec4 sphere)
{
    float t = dot(sphere.xyz - ro, rd);
    float y = length(sphere.xyz - (ro + t * rd));
    vec2 crossings = vec2(MAX_DIST);
    if (y < sphere.w) {
        float k = sqrt(sphere.w * sphere.w - y * y);
        crossings = vec2(t - k, t + k);
    }
    return crossings;
}

float sdGyroid(vec3 p, float scale, float thickness, float bias)
{
    p *= scale;
    return abs(dot(sin(p), cos(p.zxy)) + bias) / scale - thickness;
}

float sabs(float x, float k)
{
    float a = abs(x);
    return a < k ? x * x / (2.0 * k) + 0.5 * k : a;
}

float smin(float a, float b, float k)
{
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float smax(float a, float b, float k)
{
    return smin(a, b, -k);
}

float sdSph(vec3 p, vec3 centre, vec3 squash, float r)
{
    vec3 q = (p - centre) / squash;
    vec3 inv = 1.0 / squash;
    return (length(q) - r) / max(inv.x, max(inv.y, inv.z));
}

// A pseudo-random pair without sines, so it hashes alike on every driver.
vec2 Hash22(vec2 p)
{
    vec3 p3 = fract(vec3(0.1031 * p.x, 0.1030 * p.y, 0.0973 * p.x));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

// ---------------------------------------------------------------------------
// The snake

// The head sway at full strength, the body wave's phase and the tongue's motion.
void SetFrameValues(float t)
{
    headSwayAngle = 0.1 * sin(0.3 * t);
    bodyPhase = 0.3 * t;
    tongueOut = S(0.7, 0.8, sin(1.5 * t));
    tongueZigzag = 4.0 * (abs(fract(6.0 * t) - 0.5) - 0.25);
}

// The head and tongue turn slowly from side to side; the body from z = 1 back does not.
vec3 HeadSway(vec3 p)
{
    p.xz *= Rot(headSwayAngle * S(1.0, 0.0, p.z));
    return p;
}

// The head is modelled on the +x side of a mirror plane, and narrowed.
vec3 HeadSpace(vec3 p)
{
    return vec3(abs(0.9 * p.x), p.y, p.z);
}

float sdEye(vec3 h)
{
    return length(h - vec3(0.54, 0.265, -0.82)) - 0.35;
}

// sin(10 atan2(y, x)) without either call: the imaginary part of the tenth power of the
// unit complex number x + iy.
float RimWave(float x, float y)
{
    vec2 z = normalize(vec2(x, y));
    vec2 z2 = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y);
    vec2 z4 = vec2(z2.x * z2.x - z2.y * z2.y, 2.0 * z2.x * z2.y);
    vec2 z8 = vec2(z4.x * z4.x - z4.y * z4.y, 2.0 * z4.x * z4.y);
    return z8.x * z2.y + z8.y * z2.x;
}

// One layer of overlapping scales, five cells per unit: (height, 0, cell).
vec4 Scales(vec2 uv, float overlap, float skew, float point, float blur)
{
    // Each rim carries ten ripples (RimWave).
    const float waveAmp = 0.02;

    vec2 cell = floor(5.0 * uv);
    vec2 g = fract(5.0 * uv) - 0.5;
    g.y = sabs(g.y, point);
    float w = 0.5 + overlap;

    // The cell's own scale (j = 0) against the one of the next cell along x (j = 1).
    float s0 = 0.0;
    float s1 = 0.0;
    vec2 q0 = vec2(0.0);
    vec2 q1 = vec2(0.0);
    for (int j = 0; j < 2; j++) {
        float x = g.x - float(j);
        vec2 q = vec2(x + overlap, 1.8 * (g.y - skew * x));
        float wave = RimWave(q.y, q.x - w);
        float s = S(w, blur * w, length(q) + waveAmp * wave);
        s *= 1.0 + 0.1 * wave;
        s *= mix(1.0, 0.5 - x, 2.0 * overlap);
        if (j == 0) {
            s0 = s;
            q0 = q;
        } else {
            s1 = s;
            q1 = q;
        }
    }

    float m;
    if (s0 > s1) {
        m = s0 - dot(q0, q0);
    } else {
        m = s1 - dot(q1, q1);
        cell.x += 1.0;
    }
    return vec4(1.0 - m, 0.0, cell);
}

// Two layers half a cell apart; each point takes the scale lying on top.
vec4 ScaleTex(vec2 uv, float overlap, float skew, float point, float blur)
{
    vec2 uv2 = 2.0 * uv;
    vec4 a = Scales(uv2, overlap, skew, point, blur);
    vec4 b = Scales(uv2 + 0.1, overlap, skew, point, blur);
    b.zw -= 0.5;
    return a.x < b.x ? a : b;
}

// A point in the body's own frame, which the travelling wave carries along with the body.
vec3 BodyWave(vec3 p)
{
    float neckFade = S(3.0, 10.0, p.z);
    p.x += 4.0 * neckFade * sin(0.15 * p.z - bodyPhase);
    p.y += neckFade * sin(0.1 * p.z - bodyPhase);
    return p;
}

// The plain tube with its flat front end, in the body's frame.
float sdTube(vec3 p)
{
    float d = length(p.xy) - (0.86 + 0.6 * S(2.0, 15.0, p.z) - 0.01 * p.z);
    return max(0.8 - p.z, d);
}

// The flattened belly, in the body's frame.
float BellyOffset(vec3 p)
{
    return 0.2 * S(-0.4, -0.9, p.y);
}

// (distance, scale cell); the cell is (0, 0) away from the surface. Also the body without
// its scales: the plain tube (x), and with the belly (y).
vec3 sdBody(vec3 p, out vec2 plain)
{
    p = BodyWave(p);
    float d = sdTube(p);
    plain = vec2(d, d + BellyOffset(p));

    vec2 cell = vec2(0.0);
    // The scale texture is the costly part: only near the surface.
    if (d < SCALES_NEAR) {
        float r = length(p.xy);
        float A = atan(p.x, p.y);
        vec2 uv = vec2(-0.25 * p.z, A / 6.2832 + 0.5);
        // sin(A + 1.57) from the point itself: sin A cos 1.57 + cos A sin 1.57.
        float f = 0.5 + 0.5 * dot(p.xy, vec2(0.000796327, 0.999999683)) / max(r, 1e-6);
        float a = S(0.1, 0.4, f);
        uv.y = 1.0 - abs(2.0 * uv.y - 1.0);
        uv.y = 0.4 * uv.y * (uv.y - 0.2);
        vec4 s = ScaleTex(1.3 * uv, 0.3 * a, 0.3 * a, 0.01, 0.8);
        d += 0.02 * s.x * (f + 0.2);
        cell = s.zw;
    }

    d += BellyOffset(p);
    return vec3(d, cell);
}

// A cellular relief offset for the head, regular behind z = 1.2 and along the mouth.
float GetHeadScales(vec3 h, float mouth)
{
    float jitter = 0.5 * S(0.1, 0.3, abs(mouth)) * S(1.2, 0.5, h.z);
    vec2 yz = vec2(h.y, 0.5 * (h.z + 0.5)) * Rot(0.6);
    float F = atan(yz.x, h.x);

    vec2 G = vec2(5.0 * yz.y, 3.0 * F);
    vec2 cell = floor(G);
    vec2 f = fract(G) - 0.5;

    float D = MAX_DIST;
    for (int oy = -1; oy <= 1; oy++) {
        for (int ox = -1; ox <= 1; ox++) {
            vec2 o = vec2(float(ox), float(oy));
            vec2 r = Hash22(cell + o);
            vec2 v = f - (o + jitter * sin(6.2831 * r));
            D = min(D, dot(v, v));
        }
    }
    D += 0.02 * sin(20.0 * D);
    // The angle above turns about this axis; the relief fades out near it.
    D *= S(0.0, 0.5, length(vec2(h.x, yz.x)) - 0.1);
    return 0.06 * D;
}

// The head's skull with its brows, before the eye sockets, the mouth and the nostrils, in
// head space: (skin, eyes). Nothing added later sinks the skin below it.
vec2 HeadSkull(vec3 h)
{
    float d = sdSph(h, vec3(0.0, -0.05, 0.154), vec3(1.0, 1.0, 1.986), 1.14);
    d = smax(d, length(h - vec3(0.0, 7.89, 0.38)) - 8.7, 0.2);
    d = smax(d, length(h - vec3(0.0, -7.71, 1.37)) - 8.7, 0.15);
    d = smax(d, -(length(h - vec3(9.16, -1.0, -3.51)) - 8.85), 0.2);

    float e = sdEye(h);

    float brow = S(0.1, 0.8, h.y - 0.5 * (h.z + 0.9));
    brow = brow * brow * brow * S(0.3, -0.2, e);
    return vec2(d - 0.5 * brow, e);
}

// The head before its scale relief, in head space, from its skull: (skin, eyes, mouth line,
// nostrils).
vec4 HeadShape(vec3 h, vec2 skull)
{
    float d = skull.x;
    float e = skull.y;

    d += 0.1 * S(0.1, -0.2, e);

    float cy = 3.76 + 0.2 * (h.z + 0.5) * S(-0.71, -0.14, h.z);
    float mouth = length(vec2(h.y - cy, h.z + 0.71)) - 4.24;
    d += 0.03 * S(0.03, 0.0, abs(mouth)) * S(0.59, 0.0, h.z);

    float nostrils = length(vec2(h.z + 1.9 + h.x * h.x, h.y - 0.15)) - 0.05;
    return vec4(d, e, mouth, nostrils);
}

// A lower bound of sdHead at a fraction of its cost: the skull with its eyes. The sockets, the
// mouth's groove and the relief only ever raise the skin, and the nostrils only carve.
float HeadBound(vec2 skull)
{
    return min(skull.x, skull.y);
}

// The head, and its lower bound (bare) on the way.
float sdHead(vec3 p, out float bare)
{
    vec3 h = HeadSpace(p);
    vec2 skull = HeadSkull(h);
    bare = HeadBound(skull);
    vec4 shape = HeadShape(h, skull);
    float d = min(shape.x + GetHeadScales(h, shape.z), shape.y);
    return smax(d, -shape.w, 0.05);
}

float sdHeadBound(vec3 p)
{
    return HeadBound(HeadSkull(HeadSpace(p)));
}

float sdTongue(vec3 p)
{
    float inOut = tongueOut;
    if (p.z > -2.0 || inOut == 0.0)
        return MAX_DIST;

    float zigzag = tongueZigzag;
    const float tongueLength = 2.5;

    vec3 q = p + vec3(0.0, 0.27, 2.0);
    q.z = -q.z;
    q.yz *= Rot(0.4 * zigzag * q.z);
    q.z -= tongueLength * inOut;

    float width = S(0.0, -1.0, q.z);
    float fork = 1.0 - width;
    float r = mix(0.05, 0.02, fork);
    q.x = sabs(q.x, 0.05 * width * width) - (r + 0.01) - 0.2 * fork * inOut;
    return length(q - vec3(0.0, 0.0, clamp(q.z, -tongueLength, 0.0))) - r;
}

// The scene's distance, and its parts for GetMat: the point turned by the head sway, the
// tongue's distance (scaled) and the head's there, and the body at P; for the march also the
// head's lower bound.
float GetDist(vec3 P, out vec3 q, out float tongue, out float head, out vec3 body, out float bareHead)
{
    q = HeadSway(P);
    tongue = 0.7 * sdTongue(q);
    head = sdHead(q, bareHead);
    vec2 plainBody;
    body = sdBody(P, plainBody);
    return smin(min(tongue, head), body.x, 0.13);
}

// The tongue (x) and the head without its relief (y), which is never farther away than the
// head really is.
vec2 HeadSideBound(vec3 P)
{
    vec3 q = HeadSway(P);
    return vec2(0.7 * sdTongue(q), sdHeadBound(q));
}

// Whether GetDist may leave the head's relief out. Where the tongue is nearer than the bare
// head, it decides in the head's place; where the head side is far enough from the body that
// smin's weight is surely zero (0.14 rather than the blend's 0.13) the body decides alone; and
// while the head is farther than headFar its lower bound only shortens steps where no surface
// is near.
bool HeadStandsAside(vec2 headSide, float body, float headFar)
{
    return headSide.y >= headFar || headSide.x <= headSide.y
        || min(headSide.x, headSide.y) >= body + 0.14;
}

// Whether GetDistFar may stand in for GetDist, from the same parts: the tongue and the bare head
// (headSide) and the body without its scales (plainBody, as sdBody gives it).
bool FarUsable(vec2 headSide, vec2 plainBody, float headFar)
{
    return plainBody.x >= SCALES_NEAR && HeadStandsAside(headSide, plainBody.y, headFar);
}

// GetDistFar from its head side: the tongue and the bare head.
vec2 GetDistFarFrom(vec2 headSide, vec3 P, float headFar, out bool usable, out vec2 plainBody)
{
    vec3 b = BodyWave(P);
    float tube = sdTube(b);
    plainBody = vec2(tube, tube + BellyOffset(b));
    usable = FarUsable(headSide, plainBody, headFar);
    return vec2(smin(min(headSide.x, headSide.y), plainBody.y, 0.13), headSide.y);
}

// Away from the body's scales and the head: the distance with the plain tube for the body (x)
// and the bare head's bound (y); and whether the distance may stand in for GetDist there.
vec2 GetDistFar(vec3 P, float headFar, out bool usable, out vec2 headSide, out vec2 plainBody)
{
    headSide = HeadSideBound(P);
    return GetDistFarFrom(headSide, P, headFar, usable, plainBody);
}

// GetDistFar behind the neck (z at least 1), where the head does not sway and the tongue
// reports MAX_DIST: the same values without computing either.
vec2 GetDistBehind(vec3 P, float headFar, out bool usable, out vec2 headSide, out vec2 plainBody)
{
    headSide = vec2(0.7 * MAX_DIST, sdHeadBound(P));
    return GetDistFarFrom(headSide, P, headFar, usable, plainBody);
}

// Near the body but away from the head: the distance with the body's scales (x) and the bare
// head's bound (y); and whether the distance may stand in for GetDist there. Also the parts
// that tell whether GetDistFar may: the tongue and the bare head, and the body without its
// scales.
vec2 GetDistBody(vec3 P, float headFar, out bool usable, out vec2 headSide, out vec2 plainBody)
{
    headSide = HeadSideBound(P);
    float body = sdBody(P, plainBody).x;
    usable = HeadStandsAside(headSide, body, headFar);
    return vec2(smin(min(headSide.x, headSide.y), body, 0.13), headSide.y);
}

// (material id, surface coordinates) for a point already turned by the head sway, from the
// distances of its parts: 0.7 sdTongue(q), sdHead(q) and the body's record.
vec3 GetMat(vec3 q, float tongue, float head, vec3 body)
{
    if (tongue <= head && tongue <= body.x)
        return vec3(MAT_TONGUE, 0.0, 0.0);
    if (head <= body.x) {
        if (sdEye(HeadSpace(q)) < SURF_DIST)
            return vec3(MAT_EYE, 0.0, 0.0);
        return vec3(MAT_BODY, 0.0, 0.0);
    }
    return vec3(MAT_BODY, body.yz);
}

// ---------------------------------------------------------------------------
// Camera, march and shading

vec3 GetRayDir(vec2 uv, vec3 p, vec3 target, float zoom)
{
    vec3 f = normalize(target - p);
    vec3 r = normalize(cross(vec3(0.0, 1.0, 0.0), f));
    vec3 u = cross(f, r);
    return normalize(zoom * f + uv.x * r + uv.y * u);
}

// The corners of the sampling tetrahedron, then its centre.
vec3 TetraTap(int i)
{
    if (i == 0)
        return vec3(1.0, -1.0, -1.0);
    if (i == 1)
        return vec3(-1.0, -1.0, 1.0);
    if (i == 2)
        return vec3(-1.0, 1.0, -1.0);
    if (i == 3)
        return vec3(1.0, 1.0, 1.0);
    return vec3(0.0);
}

// The offset of the normal's samples: wider for far hits.
float TapOffset(float s)
{
    return mix(0.01, 0.03, S(8.0, 20.0, s));
}

// The normal in xyz and the curvature (positive where convex) in w, from the four corner
// samples (weighted by their offsets, and summed) and the centre sample.
vec4 GetNormalAndCurvature(vec3 weighted, float corners, float centre, float eps)
{
    return vec4(normalize(weighted), (corners - 4.0 * centre) / (4.0 * eps));
}

// How far along a ray it leaves for good the scene's box grown by margin on every side, or -1
// if the ray misses it.
float BoxExit(vec3 ro, vec3 rd, float margin)
{
    vec3 low = vec3(-5.7, -4.0, -5.4) - margin;
    vec3 high = vec3(5.7, 4.0, 1.0e6);
    high.xy += margin;
    vec3 dir = rd + 1.0e-6 * vec3(equal(rd, vec3(0.0)));
    vec3 t1 = (low - ro) / dir;
    vec3 t2 = (high - ro) / dir;
    vec3 near = min(t1, t2);
    vec3 far = max(t1, t2);
    float enter = max(max(near.x, near.y), near.z);
    float exit = min(min(far.x, far.y), far.z);
    return enter <= exit ? exit : -1.0;
}

// How far along a ray it leaves for good the box that holds every point where the scene's
// distance can fall below SURF_DIST: within 3.9 of the origin for the head, 2.9 of its root
// for the tongue, and the swaying tube's reach for the body, each with room for the blend.
// -1 if the ray misses the box. A ray that has left it can only miss.
float SceneExit(vec3 ro, vec3 rd)
{
    return BoxExit(ro, rd, 0.0);
}

// Whether a far step (far) may go on where it no longer stands in for GetDist: with the body's
// scales out of reach it is still a lower bound of GetDist, so the step is safe, and while it
// stays above HEAD_CLEAR it cannot end on a surface.
bool StepsClear(float far, vec2 plainBody)
{
    return far >= HEAD_CLEAR && plainBody.x >= SCALES_NEAR;
}

// A ray that has passed the head may leave its relief out sooner than one still closing in.
void FollowHead(float bareHead, inout float headFar, inout float lastHead)
{
    headFar = bareHead > lastHead ? HEAD_LEAVING : HEAD_FAR;
    lastHead = bareHead;
}

// What a change of the look must keep in step with, or the march clips the snake unnoticed:
// - SceneExit's box holds the head (HeadSkull, the eye) as HeadSway turns it, the tongue
//   (tongueLength from its root at z = -2), and the body: BodyWave's sway (4.0 across, 1.0 up)
//   plus sdTube's radius, each with smin's blend of 0.13 to spare.
// - HeadBound stays below sdHead: what HeadShape and GetHeadScales add only raises the skin.
// - SCALES_NEAR is above the height of the body's scales (sdBody).
// - HEAD_FAR and HEAD_LEAVING exceed smin's blend, as HeadStandsAside's 0.14 does.
// - GetDistBehind's z = 1 is where HeadSway's turn has faded and the tongue cannot reach.
// tst_marchbounds probes each of these against GetDist at many points and instants.
//
// Sphere tracing in stretches, each with three distances from the cheapest on: away from
// every surface, near the body alone, and near the head. Wherever a cheaper distance is exact
// its steps are the very steps GetDist would take; elsewhere it is a lower bound, used only
// while the head is far, so that the full distance takes every step near a surface. A ray
// that passes a surface goes back to the cheaper distances in the next stretch.
// Near the head the cheap distance also marches on while it stays clear of every surface. A
// ray that comes near one again before it leaves the scene, or before everything is
// HEAD_PASSED away, goes back to where the full distance would have taken over and marches
// from there as before: only rays that miss the snake, or meet it well past the head, march
// differently.
// After a hit the full distance's loop goes on to the five samples of the normal, curvature
// and material (surface and mat), so that no group of pixels pays for a loop of its own
// for them, or for them at all where every pixel of the group missed.
float RayMarch(vec3 ro, vec3 rd, out vec4 surface, out vec3 mat)
{
    float s = 0.0;
    int steps = 0;
    // A ray ends when it leaves the scene (beyond MAX_DIST, or out of the box around the
    // snake) or when its samples are taken; it hits when it is done marching, at a surface
    // or, like any march, when its steps run out.
    float leave = min(SceneExit(ro, rd), MAX_DIST);
    bool done = leave < 0.0;
    bool hit = false;
    float headFar = HEAD_FAR;
    float lastHead = MAX_DIST;
    // Where the full distance would have taken over, and the march's state there.
    bool probing = true;
    float back = -1.0;
    int backSteps = 0;
    float backHeadFar = HEAD_FAR;
    float backLastHead = MAX_DIST;

    int tap = 0;
    vec3 weighted = vec3(0.0);
    float corners = 0.0;
    surface = vec4(0.0, 1.0, 0.0, 0.0);
    mat = vec3(MAT_BODY, 0.0, 0.0);

    for (int stretch = 0; stretch < MARCH_STRETCHES; stretch++) {
        if (done)
            break;
        bool lastStretch = stretch == MARCH_STRETCHES - 1;
        bool behind = false;
        for (int i = 0; i < MAX_STEPS; i++) {
            if (hit || steps >= MAX_STEPS)
                break;
            vec3 p = ro + s * rd;
            behind = p.z >= 1.0;
            if (behind)
                break;
            bool usable;
            vec2 headSide;
            vec2 plainBody;
            vec2 h = GetDistFar(p, headFar, usable, headSide, plainBody);
            bool passing = !usable && probing && StepsClear(h.x, plainBody);
            if (usable && h.x >= HEAD_PASSED)
                back = -1.0;
            if (passing && back < 0.0) {
                back = s;
                backSteps = steps;
                backHeadFar = headFar;
                backLastHead = lastHead;
            }
            if (!usable && !passing)
                break;
            s += h.x;
            steps++;
            if (s > leave) {
                done = true;
                break;
            }
            hit = abs(h.x) < SURF_DIST;
            FollowHead(h.y, headFar, lastHead);
        }
        // The same march behind the neck, where the rays that run alongside the body spend most
        // of their steps. It is a loop of its own rather than a branch in the one above: a group
        // of pixels that takes both sides of a branch pays for both distances at every step.
        for (int i = 0; i < MAX_STEPS; i++) {
            if (hit || steps >= MAX_STEPS || !behind)
                break;
            vec3 p = ro + s * rd;
            if (p.z < 1.0)
                break;
            bool usable;
            vec2 headSide;
            vec2 plainBody;
            vec2 h = GetDistBehind(p, headFar, usable, headSide, plainBody);
            bool passing = !usable && probing && StepsClear(h.x, plainBody);
            if (usable && h.x >= HEAD_PASSED)
                back = -1.0;
            if (passing && back < 0.0) {
                back = s;
                backSteps = steps;
                backHeadFar = headFar;
                backLastHead = lastHead;
            }
            if (!usable && !passing)
                break;
            s += h.x;
            steps++;
            if (s > leave) {
                done = true;
                break;
            }
            hit = abs(h.x) < SURF_DIST;
            FollowHead(h.y, headFar, lastHead);
        }
        if (done)
            break;
        // The head was passed on the bound, but the ray is not yet out of the scene.
        if (back >= 0.0) {
            s = back;
            steps = backSteps;
            headFar = backHeadFar;
            lastHead = backLastHead;
            hit = false;
            back = -1.0;
            probing = false;
        }

        bool farAgain = false;
        for (int i = 0; i < MAX_STEPS; i++) {
            if (hit || steps >= MAX_STEPS)
                break;
            vec3 p = ro + s * rd;
            bool usable;
            vec2 headSide;
            vec2 plainBody;
            vec2 h = GetDistBody(p, headFar, usable, headSide, plainBody);
            if (!usable)
                break;
            s += h.x;
            steps++;
            if (s > leave) {
                done = true;
                break;
            }
            hit = abs(h.x) < SURF_DIST;
            FollowHead(h.y, headFar, lastHead);
            farAgain = FarUsable(headSide, plainBody, headFar);
            if (farAgain && !lastStretch)
                break;
        }
        if (done)
            break;
        if (farAgain && !hit && !lastStretch)
            continue;

        // The full distance, then the samples at the hit.
        hit = hit || steps >= MAX_STEPS;
        vec3 hitPoint = ro + s * rd;
        float eps = TapOffset(s);
        for (int i = 0; i < MAX_STEPS + 5; i++) {
            vec3 k = TetraTap(tap);
            vec3 p = hit ? hitPoint + eps * k : ro + s * rd;
            vec3 q;
            float tongue;
            float head;
            vec3 body;
            float bareHead;
            float h = GetDist(p, q, tongue, head, body, bareHead);
            if (hit) {
                if (tap < 4) {
                    weighted += h * k;
                    corners += h;
                    tap++;
                } else {
                    surface = GetNormalAndCurvature(weighted, corners, h, eps);
                    // The material wants the body at q, not p; they differ only where the head
                    // sways (z < 1), where the body's cell leaves no trace (no band before
                    // z = 2) and the body is too far from the eyes and the tongue to change
                    // which part wins.
                    mat = GetMat(q, tongue, head, body);
                    done = true;
                    break;
                }
            } else {
                s += h;
                steps++;
                if (s > leave) {
                    done = true;
                    break;
                }
                hit = abs(h) < SURF_DIST || steps >= MAX_STEPS;
                hitPoint = ro + s * rd;
                eps = TapOffset(s);
                // GetDistBody's verdict, from the parts at hand.
                bool headAside = HeadStandsAside(vec2(tongue, bareHead), body.x, headFar);
                FollowHead(bareHead, headFar, lastHead);
                if (headAside && !hit && !lastStretch)
                    break;
            }
        }
        if (done)
            break;
    }
    // Past the box no distance falls below SURF_DIST, so the ray would have gone on to miss.
    return hit ? s : max(s, MAX_DIST + 1.0);
}

// The colour of a hit, from the surface (normal and curvature) and material the march found.
vec4 Material(vec3 ro, vec3 rd, float d, vec4 surface, vec3 mat)
{
    vec3 p = ro + d * rd;
    vec3 n = surface.xyz;
    float c = surface.w;

    vec3 q = HeadSway(p);

    float L = (0.5 + 0.5 * n.y) * (1.0 - max(0.0, 0.3 - c));
    vec3 h = normalize(vec3(1.0) - rd);
    float spe = pow(clamp(dot(h, n), 0.0, 1.0), 32.0);

    vec3 col = vec3(0.0);
    if (mat.x == MAT_EYE) {
        // Look into the eye along the ray, mirrored to the side the head is modelled on.
        vec3 mirroredDir = vec3(-abs(rd.x), rd.y, rd.z);
        float s = RaySphere(HeadSpace(q), mirroredDir, vec4(0.3, 0.265, -0.82, 0.52)).x;
        vec2 uv = vec2(q.y + s * rd.y - 0.265 + 0.05, q.z + s * rd.z + 0.82 + 0.05);

        // The gaze rests, then darts to the next spot once every 5 units of time.
        float T = 0.2 * iTime;
        float k = floor(T);
        vec2 g = mix(sin(vec2(20.0, 31.0) * k), sin(vec2(20.0, 31.0) * (k + 1.0)), S(0.45, 0.5, fract(T)));
        uv += vec2(0.01, 0.03) * g;

        float a = atan(uv.x, uv.y);
        float m = abs(uv.y) + uv.x * uv.x;

        col = L * vec3(1.0, 1.0, 0.1);
        col += 0.1 * S(0.1, 0.0, length(vec2(uv.x, 2.0 * uv.y)) - 0.1);
        float w = 0.05 * S(0.7, 1.0, rd.z * rd.z);
        col *= S(0.02 - w, 0.03 + w, m);
        vec3 G = 20.0 * vec3(a, uv);
        col *= 1.0 + 0.1 * abs(dot(sin(G), cos(G.zxy)));
        col += pow(spe, 6.0);
    } else if (mat.x == MAT_BODY) {
        vec2 cell = mat.yz;
        float band = S(2.0, 0.0, abs(cell.y - 2.0 + sin(0.5 * cell.x))) * S(2.0, 3.0, q.z);
        float y2 = q.y + sin(0.1 * q.z - 0.3 * iTime) * S(3.0, 10.0, q.z);
        vec3 base = mix(vec3(1.0, 1.0, 0.2), vec3(0.3, 0.8, 0.1), S(-0.55, -0.1, y2));
        col = L * mix(base, vec3(0.1, 0.2, 0.1), band);
        // Past a curvature of 1 the weight would be a negative base, which pow leaves undefined.
        col += 0.3 * spe * pow(max(1.0 - abs(c), 0.0), 5.0);
    } else {
        col = L * vec3(0.4, 0.1, 0.2);
        col += pow(min(1.0, 5.0 * spe), 5.0);
    }
    return vec4(col, 1.0);
}

// The orbiting camera: where the ray through uv starts and where it goes.
void Camera(vec2 uv, float t, out vec3 ro, out vec3 rd)
{
    ro = vec3(0.0, 0.0, -3.0 * (8.0 + 2.0 * CAM_MOVE * sin(0.2 * t)));
    ro.yz *= Rot(0.2 * CAM_MOVE * sin(0.03 * t));
    ro.xz *= Rot(CAM_MOVE * sin(0.05 * t));
    vec3 target = vec3(0.0, 0.0, sin(0.11 * t));
    rd = GetRayDir(uv, ro, target, CAM_ZOOM);
}

// Whether any ray within the cone around rd that widens by spread per unit of length may
// come within CONE_NEAR of a surface before it leaves the scene. Each step moves on by what
// the distance at the cone's axis proves empty around the whole cone, so a "no" holds for
// every ray inside it: those rays would take no step shorter than CONE_NEAR, and miss. The
// distance is GetDistFar's, a lower bound of GetDist wherever the scales' relief cannot
// raise the skin by more than CONE_NEAR (it raises it by a few thousandths at most), shrunk
// by CONE_SLACK for the places where the body's wave makes it run ahead of the true one. A
// cone that keeps creeping along a surface counts as a "maybe".
// The wave bends the tube by up to 0.6 across per unit along it, and more where it fades in
// behind the neck, so GetDistFar can claim up to about 1.55 times the true room there. The
// slack does not cover all of it, and need not: a step that claims too much room lands
// inside the body, at most 0.6 deep where its thinnest radius is 0.84, and the next sample
// there says "maybe". Only a step through the whole body would lose a tile, which takes a
// slack near 1.0 (1.3 deep). So no frame shows the slack's value; the march bounds test
// measures the depth instead.
#define CONE_NEAR 0.05
#define CONE_SLACK 1.25
#define CONE_STEPS 100
bool ConeMayHit(vec3 ro, vec3 rd, float spread)
{
    // Every ray of the cone is within spread * MAX_DIST of the axis up to MAX_DIST, so the
    // axis outside the box grown by that much means each of them is outside the box.
    float leave = min(BoxExit(ro, rd, spread * MAX_DIST), MAX_DIST);
    if (leave < 0.0)
        return false;
    float s = 0.0;
    for (int i = 0; i < CONE_STEPS; i++) {
        bool usable;
        vec2 headSide;
        vec2 plainBody;
        float h = GetDistFar(ro + s * rd, HEAD_FAR, usable, headSide, plainBody).x / CONE_SLACK;
        float free = h - CONE_NEAR - spread * s;
        if (free <= 0.0)
            return true;
        s += free / (1.0 + spread);
        if (s > leave)
            return false;
    }
    return true;
}

// Whether the tile of this pixel may show the snake, by the coverage drawn before.
bool TileMayHit()
{
    vec2 tile = floor((gl_FragCoord.xy - 0.5) / iTile);
    vec2 tiles = ceil(vec2(iWidth, iHeight) / iTile);
    return texture2D(iCoverage, (tile + 0.5) / tiles).r > 0.5;
}

vec3 Render(vec2 uv, float t)
{
    vec3 ro;
    vec3 rd;
    Camera(uv, t, ro, rd);

    vec4 surface;
    vec3 mat;
    float d = MAX_DIST + 1.0;
    if (iPass != 2.0 || TileMayHit())
        d = RayMarch(ro, rd, surface, mat);
    // The vines live on a sphere of radius 20 that is never drawn itself.
    vec2 env = RaySphere(ro, rd, vec4(0.0, 0.0, 0.0, 20.0));

    vec3 col = vec3(0.0);
    if (d < MAX_DIST) {
        col = Material(ro, rd, d, surface, mat).rgb * S(60.0, 10.0, d);
    } else {
        col = (0.5 + 0.5 * rd.y) * vec3(0.4, 1.0, 0.2);
        col *= 1.0 - S(0.8, 1.0, rd.z);
        if (env.y > 0.0)
            col *= 0.5 + 0.5 * S(0.0, 1.1, sdGyroid(ro + env.y * rd, 0.4, 0.1, 0.0));
    }
    // The near vines exist only while the camera is outside the sphere.
    if (env.x > 0.0)
        col *= S(0.0, 0.25, sdGyroid(ro + env.x * rd, 0.25, 0.1, 0.0));
    return col;
}

// One pixel of the coverage: the cone from the camera through the middle of this tile that
// holds the rays through every pixel centre of the tile. Directions a uv distance w apart
// are at most w / CAM_ZOOM apart, so the cone widens by that for the half diagonal, with a
// little to spare.
vec4 Coverage()
{
    vec2 centre = (floor(gl_FragCoord.xy) + 0.5) * iTile;
    vec2 uv = (centre - 0.5 * vec2(iWidth, iHeight)) / iHeight;
    float spread = 1.05 * 0.7072 * iTile / (iHeight * CAM_ZOOM);
    SetFrameValues(iTime);
    vec3 ro;
    vec3 rd;
    Camera(uv, iTime, ro, rd);
    return ConeMayHit(ro, rd, spread) ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}

void main()
{
    if (iPass == 1.0) {
        gl_FragColor = Coverage();
        return;
    }
    vec2 iResolution = vec2(iWidth, iHeight);
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution) / iHeight;
    SetFrameValues(iTime);

    vec3 col = Render(uv, iTime);
    col *= 1.5;
    // Deep creases can shade a channel below zero; show them black rather than undefined.
    col = pow(max(col, vec3(0.0)), vec3(0.4545));
    col *= 1.0 - 0.3 * dot(uv, uv);
    col *= vec3(iRed, iGreen, iBlue);
    gl_FragColor = vec4(col, 1.0);
}
