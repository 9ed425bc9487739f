#!/usr/bin/python3
"""Draw business pages a sales or customer team files (delivery schedules, territory plans,
proforma invoices, remittance advices, payment reminders, stock reports), at random from a seed, each with the text
that must read whole written beside it.

    /usr/bin/python3 account-pages.py KIND SEED COUNT OUTDIR

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json ({maker, units, paras, blocks}).
A page is first described as a list of elements (titles, paragraphs, blocks side by side,
tables, lists); four makers then set that description each in its own natural way, and the
truth is taken from the description, not from any maker, so all four are judged alike."""
import sys, os, json, random, subprocess, tempfile, html, shutil, re, collections

sys.dont_write_bytecode = True  # no compiled page machinery left beside the scripts
from pagekit.elements import *  # noqa: E402,F401,F403 (the words, the page description and the makers)

# ---------------------------------------------------------------- kinds

def letterhead(w, r, els, company=None):
    """The sender's name and a one line address at the head, as many small firms print it."""
    company = company or w.company()
    if r.random() < 0.7:
        al = r.choice([None, None, 'right', 'center'])
        els.append(P(company, align=al))
        street = '%d %s' % (r.randint(2, 480), r.choice(STREETS))
        town = w.town()[0]
        tail = r.choice(['', ' | Tel 0%d %d %d' % (r.randint(113, 199), r.randint(200, 999), r.randint(1000, 9999)),
                         ' | VAT GB %d %d %d' % (r.randint(100, 999), r.randint(1000, 9999), r.randint(10, 99))])
        els.append(P('%s, %s%s' % (street, town, tail), size='s', align=al))
    return company


def kv(r, pairs):
    """Labels with or without a colon, as one page or another sets them."""
    colon = r.random() < 0.5
    return [((k.rstrip(':') + ':') if colon else k.rstrip(':'), v) for k, v in pairs]


CARRIERS = ['Own fleet', 'DHL Freight', 'DPD', 'Kuehne Nagel', 'Palletline', 'UPS', 'Royal Mail', 'Geodis', 'XPO Logistics', 'Collect']
DEPOTS = ['Leeds DC', 'Bristol hub', 'Warrington', 'Daventry DC', 'Glasgow depot', 'Rotterdam hub', 'Dublin depot', 'Reading store',
          'Omaha DC', 'Dayton yard', 'Tilbury', 'Felixstowe']


def k_deliveries(w, r, maker):
    """Delivery schedule: customer beside the agreement details, planned deliveries (often grouped
    by month or by site, with quantities summed), notes on booking slots."""
    seller = w.company()
    els = []
    letterhead(w, r, els, seller)
    cust = w.company()
    contract = w.code(r.choice(['SA-9999', 'CTR-99999', 'BO 9999/99', 'FA9999']))
    els.append(T(r.choice(['Delivery Schedule', 'DELIVERY SCHEDULE', 'Call-off delivery schedule'.replace('-', ' '),
                           'Planned Deliveries', 'Delivery Schedule %s' % contract])))
    sm = r.randint(1, 9)
    pairs = [(r.choice(['Agreement', 'Contract', 'Blanket order']), contract),
             (r.choice(['Issued', 'Date issued', 'Schedule date']), w.date(sm)),
             (r.choice(['Revision', 'Version']), str(r.randint(1, 6)))]
    if r.random() < 0.6:
        pairs.append((r.choice(['Contact', 'Planner', 'Account manager']), w.person()))
    if r.random() < 0.5:
        pairs.append(('Incoterms', r.choice(['DAP', 'FCA', 'EXW', 'DDP', 'CPT'])))
    det = B(r.choice([None, 'Schedule details', 'Details']), pairs=kv(r, pairs))
    cb = B(r.choice(['Customer', 'Deliver to', 'Customer:', 'Consignee']), w.address(company=cust))
    lay = r.choice(['two', 'two', 'one'])
    if lay == 'two':
        els.append(BLOCKS([cb, det] if r.random() < 0.7 else [det, cb], r))
    else:
        els.append(BLOCKS([det], r))
    if r.random() < 0.6:
        els.append(P(r.choice([
            'The deliveries below are planned against the agreement shown above. Dates are the days the goods arrive at your site.',
            'Please check the quantities and dates below and tell us of any change at least five working days before a delivery.',
            'This schedule replaces all earlier versions. Deliveries marked as confirmed have a booked slot with the carrier.',
            'Quantities are in the units shown. Any balance not called off by the end of the agreement will be invoiced in full.'])))
    # columns
    have = pick_cols(r, {'date', 'item', 'qty'}, ['ref', 'week', 'code', 'uom', 'site', 'carrier', 'status', 'slot'], 3, 6)
    order = [c for c in ['week', 'date', 'slot', 'ref', 'code', 'item', 'qty', 'uom', 'site', 'carrier', 'status'] if c in have]
    heads = {'week': r.choice(['Wk', 'Week']), 'date': r.choice(['Date', 'Delivery date', 'Due on', 'Arrival']),
             'slot': r.choice(['Slot', 'Time slot', 'Window']), 'ref': r.choice(['Call-off', 'Order ref.', 'Release']).replace('-', ' '),
             'code': r.choice(['Item code', 'Part no.', 'SKU']), 'item': r.choice(['Item', 'Description', 'Product']),
             'qty': r.choice(['Qty', 'Quantity', 'Units']), 'uom': r.choice(['Unit', 'UoM']),
             'site': r.choice(['Site', 'Deliver to', 'Destination', 'Depot']), 'carrier': r.choice(['Carrier', 'Haulier', 'Via']),
             'status': r.choice(['Status', 'State'])}
    aligns = {'week': r.choice('lcr'), 'date': r.choice('lc'), 'slot': r.choice('lc'), 'ref': 'l', 'code': 'l', 'item': 'l',
              'qty': r.choice('rrc'), 'uom': r.choice('lc'), 'site': 'l', 'carrier': 'l', 'status': r.choice('lc')}
    longdesc = r.random() < 0.4
    goods = r.sample(GOODS, r.randint(1, 4))
    group = r.choice(['none', 'none', 'month', 'site']) if len(order) >= 3 else 'none'
    if group == 'site' and 'site' in order:
        order.remove('site')
    sites = r.sample(DEPOTS, r.randint(2, 3))
    rows = []
    n = len(order)
    total = 0
    ngroups = r.randint(2, 3) if group != 'none' else 1
    m = sm
    gpre = r.choice(['Site: ', 'Deliver to ', ''])
    for gi in range(ngroups):
        if group == 'month':
            rows.append(row([MONTHS[(m - 1) % 12] + ' %d' % w.year], kind='group', span=[n], gap=gi > 0 and r.random() < 0.5))
        elif group == 'site':
            rows.append(row([gpre + sites[gi % len(sites)]], kind='group', span=[n], gap=gi > 0 and r.random() < 0.5))
        gsum = 0
        days = sorted(r.sample(range(1, 29), r.randint(2, 5) if group != 'none' else r.randint(4, 9)))
        for k, d in enumerate(days):
            g = r.choice(goods)
            q = r.choice([r.randint(1, 40) * 10, r.randint(1, 24), r.randint(2, 12) * 50])
            gsum += q
            mm = m if group == 'month' else min(12, m + k // 3)
            val = {'week': str(min(52, (mm - 1) * 4 + d // 7 + 1)), 'date': w.date(mm, d),
                   'slot': r.choice(['07:00 to 09:00', '08:00', 'AM', 'PM', '10:00 to 12:00', '13:30', 'Any']),
                   'ref': w.code(r.choice(['CO-9999', 'R99', '99999/99', 'REL-999'])), 'code': w.code(r.choice(['AA-9999', 'AAA9999', '999-999'])),
                   'item': g[1] if longdesc else g[0], 'qty': '{:,}'.format(q), 'uom': g[4], 'site': r.choice(sites),
                   'carrier': r.choice(CARRIERS), 'status': r.choice(['Confirmed', 'Planned', 'Booked', 'Provisional', 'Dispatched', 'Delivered'])}
            rows.append(row([val[c] for c in order]))
        total += gsum
        if group != 'none' and r.random() < 0.5 and 'qty' in order and order.index('qty') > 0:
            qi = order.index('qty')
            lab = r.choice(['Subtotal', 'Month total', 'Total for site'])
            rows.append(row([lab, '{:,}'.format(gsum)] + [''] * (n - qi - 1), kind='total', span=[qi, 1] + [1] * (n - qi - 1),
                            rule=r.random() < 0.5))
        m += 1
    qi = order.index('qty')
    if r.random() < 0.6 and qi > 0:
        rows.append(row([r.choice(['Total', 'Total scheduled', 'Total quantity']), '{:,}'.format(total)] + [''] * (n - qi - 1), kind='total',
                        span=[qi, 1] + [1] * (n - qi - 1), rule=r.random() < 0.7, gap=r.random() < 0.3))
    head = [heads[c] for c in order] if r.random() < 0.92 else None
    els.append(TABLE(r, [(aligns[c], c == 'item' and longdesc) for c in order], head, rows))
    notes = ['Book a slot with goods inward at least 24 hours before each delivery.',
             'Vehicles over 7.5 tonnes cannot reach the rear yard; please use the main gate.',
             'Pallets are wrapped and labelled with the order reference on two sides.',
             'Provisional dates will be confirmed by email one week before dispatch.',
             'Deliveries falling on a bank holiday move to the next working day.',
             'Send any change to the schedule to the planner named above, not to the driver.']
    if r.random() < 0.5:
        els.append(T(r.choice(['Notes', 'Delivery notes', 'Please note']), level=2))
        els.append(L(r.sample(notes, r.randint(2, 4)), numbered=r.random() < 0.4))
    else:
        for s in r.sample(notes, r.randint(1, 2)):
            els.append(P(s, size=r.choice(['n', 's'])))
    if r.random() < 0.4:
        els.append(BLOCKS([B(None, ['Prepared by ' + w.person(), r.choice(['Supply Planner', 'Logistics Coordinator', 'Customer Service']) + ', ' + seller])], r))
    return els


REGIONS = [('North West', ['Manchester', 'Liverpool', 'Preston', 'Chester', 'Lancaster', 'Bolton']),
           ('Yorkshire', ['Leeds', 'Sheffield', 'York', 'Hull', 'Bradford', 'Harrogate']),
           ('Midlands', ['Birmingham', 'Coventry', 'Derby', 'Nottingham', 'Leicester', 'Stoke']),
           ('South West', ['Bristol', 'Exeter', 'Plymouth', 'Bath', 'Gloucester', 'Taunton']),
           ('Scotland', ['Glasgow', 'Edinburgh', 'Aberdeen', 'Dundee', 'Inverness', 'Perth']),
           ('Pacific Northwest', ['Seattle', 'Portland', 'Spokane', 'Tacoma', 'Boise', 'Eugene']),
           ('Great Lakes', ['Chicago', 'Detroit', 'Milwaukee', 'Cleveland', 'Madison', 'Toledo']),
           ('Benelux', ['Rotterdam', 'Antwerp', 'Ghent', 'Utrecht', 'Eindhoven', 'Liege'])]
SEGMENTS = ['Healthcare', 'Education', 'Hospitality', 'Retail', 'Manufacturing', 'Public sector', 'Logistics', 'Professional services']


def k_territory(w, r, maker):
    """Territory plan: owner and period beside the headline figures, a summary paragraph, a table
    of areas or key accounts with targets, last year and growth, a quarterly split, actions."""
    w.pick_money(maker)
    reg, towns = r.choice(REGIONS)
    owner = w.person()
    fy = r.choice(['FY%d' % (w.year % 100 + 1), str(w.year + 1), 'FY %d/%d' % (w.year % 100, w.year % 100 + 1)])
    els = [T(r.choice(['Territory Plan', 'Territory Plan %s' % fy, 'TERRITORY PLAN', '%s Territory Plan' % reg]))]
    if r.random() < 0.5:
        els.append(P(r.choice(['%s region, %s', 'Region: %s | Year: %s', '%s territory for %s']) % (reg, fy), size=r.choice(['n', 's'])))
    k = 1000 * r.randint(800, 4800)
    pairs = [('Territory owner', owner), ('Region', reg), ('Plan period', fy),
             (r.choice(['Manager', 'Reports to', 'Sales manager']), w.person())]
    fig = [(r.choice(['Revenue target', 'Target', 'Annual quota']), w.money(k, sym=True)),
           (r.choice(['Last year actual', 'Prior year']), w.money(k * r.uniform(0.78, 0.97), sym=True)),
           (r.choice(['Accounts', 'Named accounts']), str(r.randint(18, 140)))]
    if r.random() < 0.5:
        fig.append(('Pipeline cover', '%.1fx' % r.uniform(2.1, 4.2)))
    lay = r.choice(['two', 'two', 'one'])
    if lay == 'two':
        els.append(BLOCKS([B(r.choice([None, 'Owner', 'Plan']), pairs=kv(r, pairs)),
                           B(r.choice([None, 'Headline figures', 'Targets']), pairs=kv(r, fig))], r))
    else:
        els.append(BLOCKS([B(None, pairs=kv(r, pairs + fig))], r))
    if r.random() < 0.5:
        els.append(T(r.choice(['Summary', 'Where we are', 'Overview']), level=2))
    seg = r.sample(SEGMENTS, 2)
    els.append(P(r.choice([
        'Growth this year comes mainly from %s and %s accounts in %s and %s, where two competitors have withdrawn their field teams.' % (seg[0].lower(), seg[1].lower(), towns[0], towns[1]),
        'The territory closed last year slightly behind target. This plan shifts time from small transactional accounts towards %s buyers around %s.' % (seg[0].lower(), towns[0]),
        'Most revenue sits with a small number of named accounts. The plan protects renewals first and then opens new %s business in %s.' % (seg[1].lower(), towns[2])])))
    # main table: areas or accounts
    by = r.choice(['area', 'account'])
    have = pick_cols(r, {'name', 'target'}, ['seg', 'ly', 'growth', 'accts', 'prio', 'owner', 'focus'], 3, 6)
    order = [c for c in ['name', 'seg', 'owner', 'accts', 'ly', 'target', 'growth', 'prio', 'focus'] if c in have]
    if by == 'area' and 'accts' not in order and r.random() < 0.5:
        order.insert(1, 'accts')
    order = order[:6]
    heads = {'name': 'Area' if by == 'area' else r.choice(['Account', 'Key account', 'Customer']),
             'seg': r.choice(['Segment', 'Sector', 'Vertical']), 'owner': r.choice(['Owner', 'Rep', 'Lead']),
             'accts': r.choice(['Accounts', 'No. of accounts', 'Active']), 'ly': r.choice(['Last year', 'LY actual', 'Prior year']),
             'target': r.choice(['Target', 'Plan', '%s target' % fy]), 'growth': r.choice(['Growth', 'Change', 'vs LY']),
             'prio': r.choice(['Priority', 'Tier', 'Rank']), 'focus': r.choice(['Focus', 'Main play', 'Approach'])}
    aligns = {'name': 'l', 'seg': 'l', 'owner': 'l', 'accts': r.choice('rc'), 'ly': 'r', 'target': 'r', 'growth': r.choice('rc'),
              'prio': r.choice('lc'), 'focus': 'l'}
    focus = ['Renew and expand the service contract', 'Win back lost print business', 'Cross sell support plans to the top ten',
             'Open two new hospital trusts', 'Replace the incumbent at renewal', 'Grow share of wallet in consumables',
             'Run quarterly reviews with all tier one accounts', 'Partner with the local reseller for small sites']
    longfocus = r.random() < 0.6
    names = (r.sample(towns, r.randint(3, 6)) if by == 'area' else [w.company() for _ in range(r.randint(4, 8))])
    rows = []
    tl = tt = 0
    nacc = 0
    for nm in names:
        ly = r.randint(60, 900) * 1000
        g = r.uniform(-0.08, 0.35)
        tg = round(ly * (1 + g), -3)
        tl += ly
        tt += tg
        na = r.randint(3, 40)
        nacc += na
        val = {'name': nm, 'seg': r.choice(SEGMENTS), 'owner': r.choice([owner, w.person()]), 'accts': str(na),
               'ly': w.money(ly), 'target': w.money(tg), 'growth': '%+.1f%%' % (100 * g), 'prio': r.choice(['A', 'B', 'C', 'High', 'Medium', 'Low']),
               'focus': r.choice(focus) if longfocus else r.choice(['Renew', 'Expand', 'New logo', 'Protect', 'Win back'])}
        rows.append(row([val[c] for c in order]))
    n = len(order)
    if r.random() < 0.7:
        tv = {'name': 'Total', 'accts': str(nacc), 'ly': w.money(tl), 'target': w.money(tt, sym=True), 'growth': '%+.1f%%' % (100 * (tt / tl - 1))}
        rows.append(row([tv.get(c, '') for c in order], kind='total', rule=r.random() < 0.7, gap=r.random() < 0.3))
    els.append(TABLE(r, [(aligns[c], c == 'focus' and longfocus) for c in order], [heads[c] for c in order] if r.random() < 0.95 else None, rows))
    # quarterly split
    if r.random() < 0.6:
        els.append(T(r.choice(['Quarterly phasing', 'Target by quarter', 'Phasing']), level=2))
        qs = [r.uniform(0.18, 0.32) for _ in range(4)]
        s = sum(qs)
        qv = [tt * q / s for q in qs]
        if r.random() < 0.5:
            rws = [row([lab] + [w.money(x * f) for x in qv]) for lab, f in (('Target', 1), (r.choice(['Stretch', 'Upside']), 1.1))]
            if r.random() < 0.5:
                rws.append(row([r.choice(['Meetings', 'Visits'])] + [str(r.randint(20, 90)) for _ in range(4)]))
            els.append(TABLE(r, [('l', False)] + [('r', False)] * 4, ['', 'Q1', 'Q2', 'Q3', 'Q4'], rws, full=r.random() < 0.4))
        else:
            rws = [row(['Q%d' % (i + 1), w.money(x), '%.0f%%' % (100 * qs[i] / s)]) for i, x in enumerate(qv)]
            els.append(TABLE(r, [('l', False), ('r', False), (r.choice('rc'), False)], ['Quarter', 'Target', 'Share'], rws, full=False))
    acts = ['Map the buying group at each tier one account by the end of the first quarter.',
            'Hold a customer day in %s with the product team in spring.' % towns[0],
            'Agree joint account plans with the two main resellers.',
            'Call every lapsed customer from the last two years once before the summer.',
            'Move renewals onto three year terms where the customer agrees.',
            'Report pipeline and forecast every Monday in the regional call.']
    els.append(T(r.choice(['Actions', 'Key actions', 'What we will do']), level=2))
    els.append(L(r.sample(acts, r.randint(3, 5)), numbered=r.random() < 0.5))
    return els


def k_proforma(w, r, maker):
    """Proforma invoice: seller, buyer (and consignee) blocks, proforma details, items with HS codes
    and origin, totals, bank details, the note that it is not a tax invoice."""
    w.pick_money(maker)
    seller = w.company()
    els = []
    if r.random() < 0.6:
        letterhead(w, r, els, seller)
    pf = w.code(r.choice(['PF-99999', 'PI 9999/99', 'PRO99999', 'PF9999']))
    els.append(T(r.choice(['Proforma Invoice', 'PROFORMA INVOICE', 'Pro Forma Invoice', 'Proforma Invoice %s' % pf])))
    buyer = B(r.choice(['Buyer', 'Bill to', 'Customer', 'Sold to:']), w.address())
    om = r.randint(1, 10)
    pairs = [(r.choice(['Proforma no.', 'Number', 'Proforma number']), pf), ('Date', w.date(om)),
             (r.choice(['Valid until', 'Valid to', 'Offer valid until']), w.date(min(12, om + 1)))]
    if r.random() < 0.6:
        pairs.append((r.choice(['Your order', 'Customer PO', 'Your ref.']), w.code(r.choice(['PO 99999', 'AA-9999', '4500999999']))))
    if r.random() < 0.7:
        pairs.append(('Incoterms', r.choice(['EXW Leeds', 'FCA Rotterdam', 'DAP Dublin', 'CIF Felixstowe', 'DDP Oslo', 'FOB Savannah'])))
    pairs.append((r.choice(['Payment', 'Payment terms', 'Terms']), r.choice(['100% in advance', 'Cash in advance', '50% with order, 50% before dispatch', 'Letter of credit at sight'])))
    det = B(r.choice([None, 'Details', 'Proforma details']), pairs=kv(r, pairs))
    blocks = [buyer, det]
    if r.random() < 0.4:
        blocks.insert(1, B(r.choice(['Consignee', 'Ship to', 'Deliver to']), w.address()))
    els.append(BLOCKS(blocks, r))
    if r.random() < 0.5:
        els.append(P(r.choice([
            'Thank you for your enquiry. We will ship the goods below once payment in full has reached our account.',
            'This proforma invoice is issued so that you can arrange payment and an import licence. Prices are fixed until the date above.',
            'Please quote the proforma number as the payment reference so that we can release your order without delay.'])))
    have = pick_cols(r, {'desc', 'qty', 'amount'}, ['line', 'code', 'hs', 'origin', 'price', 'weight'], 4, 6)
    order = [c for c in ['line', 'code', 'desc', 'hs', 'origin', 'qty', 'price', 'weight', 'amount'] if c in have]
    order = order[:6] if 'amount' in order[:6] else order[:5] + ['amount']
    heads = {'line': r.choice(['#', 'No.', 'Item']), 'code': r.choice(['Part no.', 'Code', 'Article']),
             'desc': r.choice(['Description', 'Description of goods', 'Goods']), 'hs': r.choice(['HS code', 'Tariff code', 'Commodity code']),
             'origin': r.choice(['Origin', 'Country of origin', 'COO']), 'qty': r.choice(['Qty', 'Quantity']),
             'price': r.choice(['Unit price', 'Price', 'Rate']), 'weight': r.choice(['Net kg', 'Weight kg', 'Kg']),
             'amount': r.choice(['Amount', 'Total', 'Value'])}
    aligns = {'line': r.choice('lc'), 'code': 'l', 'desc': 'l', 'hs': r.choice('lc'), 'origin': r.choice('lc'), 'qty': r.choice('rc'),
              'price': 'r', 'weight': 'r', 'amount': 'r'}
    longdesc = r.random() < 0.5
    rows = []
    sub = 0
    for k, g in enumerate(r.sample(GOODS, r.randint(2, 7))):
        q = w.qty(1, 80) if g[3] < 300 else w.qty(1, 8)
        p = round(r.uniform(g[2], g[3]), 2)
        sub += q * p
        val = {'line': str(k + 1), 'code': w.code(r.choice(['AA-9999', 'AAA9999', '99-9999'])), 'desc': g[1] if longdesc else g[0],
               'hs': '%04d.%02d' % (r.randint(3900, 9999), r.randint(10, 99)) if r.random() < 0.5 else '%d' % r.randint(39000000, 99999999),
               'origin': r.choice(['GB', 'DE', 'CN', 'US', 'NL', 'IT', 'PL', 'United Kingdom', 'Germany', 'China']),
               'qty': str(q), 'price': w.money(p), 'weight': '%.1f' % (q * r.uniform(0.2, 9)), 'amount': w.money(q * p)}
        rows.append(row([val[c] for c in order]))
    tots = [('Subtotal', w.money(sub))]
    extra = 0
    if r.random() < 0.6:
        fr = round(r.uniform(40, 650), 2)
        extra += fr
        tots.append((r.choice(['Freight', 'Freight and insurance', 'Carriage']), w.money(fr)))
    if r.random() < 0.3:
        d = round(sub * r.choice([0.03, 0.05, 0.1]), 2)
        extra -= d
        tots.append((r.choice(['Discount', 'Less discount']), w.money(-d)))
    tots.append((r.choice(['Total', 'Total due', 'Amount payable', 'Total %s' % w.cur_code]), w.money(sub + extra, sym=True)))
    els.append(TABLE(r, [(aligns[c], c == 'desc' and longdesc) for c in order], [heads[c] for c in order], rows + total_rows(r, len(order), tots)))
    bank = [('Bank', r.choice(['Barclays Bank', 'HSBC UK', 'Lloyds Bank', 'ABN AMRO', 'Bank of Ireland', 'Wells Fargo'])),
            ('Account name', seller), ('IBAN', w.code('GB99 AAAA 9999 9999 9999 99')), ('BIC', w.code('AAAAGB9A'))]
    if r.random() < 0.5:
        bank = bank[:2] + [('Sort code', w.code('99 99 99')), ('Account no.', w.code('99999999'))]
    bb = B(r.choice(['Bank details', 'Payment to', 'Remit to']), pairs=kv(r, bank))
    if r.random() < 0.5:
        els.append(BLOCKS([bb, B(r.choice(['Shipping', 'Dispatch']), pairs=kv(r, [('Lead time', '%d working days' % r.randint(3, 20)),
                                                                                   ('Packages', str(r.randint(1, 12))),
                                                                                   ('Gross weight', '%d kg' % r.randint(20, 900))]))], r))
    else:
        els.append(BLOCKS([bb], r))
    els.append(P(r.choice(['This is not a tax invoice. A commercial invoice will be issued when the goods are dispatched.',
                           'This proforma invoice is not a demand for payment for VAT purposes.',
                           'Not a tax invoice. Goods remain our property until paid for in full.']), size=r.choice(['n', 's'])))
    return els


def k_remittance(w, r, maker):
    """Remittance advice: payer and payee blocks, payment details, the invoices paid with any
    deductions, a total that matches the payment."""
    w.pick_money(maker)
    payer = w.company()
    payee = w.company()
    els = []
    if r.random() < 0.6:
        letterhead(w, r, els, payer)
    els.append(T(r.choice(['Remittance Advice', 'REMITTANCE ADVICE', 'Payment Advice', 'Remittance advice']) ))
    pm = r.randint(1, 12)
    ref = w.code(r.choice(['PAY-999999', 'BACS 99999', 'RA99999', 'CHQ 999999']))
    to = B(r.choice(['To', 'Payee', 'Supplier', 'Paid to:']), w.address(company=payee))
    pairs = [(r.choice(['Payment date', 'Date paid', 'Value date']), w.date(pm)),
             (r.choice(['Method', 'Payment method', 'Paid by']), r.choice(['BACS', 'Bank transfer', 'Faster Payment', 'ACH', 'SEPA credit transfer', 'Cheque'])),
             (r.choice(['Reference', 'Payment ref.', 'Our reference']), ref)]
    if r.random() < 0.6:
        pairs.append((r.choice(['Supplier no.', 'Vendor ID', 'Your account']), w.code(r.choice(['V99999', 'SUP-9999', '99999']))))
    det = B(r.choice([None, 'Payment details', 'Payment']), pairs=kv(r, pairs))
    els.append(BLOCKS([to, det] if r.random() < 0.7 else [det, to], r))
    if r.random() < 0.6:
        els.append(P(r.choice([
            'We have paid the invoices listed below. The amount should reach your account within three working days.',
            'Please find below the details of our payment. If any item does not agree with your records, contact our accounts payable team.',
            'This advice lists the invoices and credit notes settled by the payment shown above.'])))
    have = pick_cols(r, {'inv', 'paid'}, ['date', 'ref', 'gross', 'ded', 'due', 'type'], 3, 6)
    order = [c for c in ['type', 'inv', 'date', 'due', 'ref', 'gross', 'ded', 'paid'] if c in have]
    heads = {'type': r.choice(['Type', 'Doc']), 'inv': r.choice(['Invoice', 'Invoice no.', 'Document', 'Your invoice']),
             'date': r.choice(['Date', 'Invoice date', 'Dated']), 'due': r.choice(['Due', 'Due date']),
             'ref': r.choice(['Our PO', 'Order ref.', 'PO number']), 'gross': r.choice(['Gross', 'Invoice amount', 'Amount']),
             'ded': r.choice(['Discount', 'Deduction', 'Less']), 'paid': r.choice(['Paid', 'Amount paid', 'Payment'])}
    aligns = {'type': 'l', 'inv': 'l', 'date': r.choice('lc'), 'due': r.choice('lc'), 'ref': 'l', 'gross': 'r', 'ded': 'r', 'paid': 'r'}
    rows = []
    tg = td = tp = 0
    for k in range(r.randint(2, 9)):
        credit = 'type' in order and r.random() < 0.15
        g = round(r.uniform(80, 9000), 2) * (-1 if credit else 1)
        d = 0 if credit else round(g * r.choice([0, 0, 0, 0.02, 0.025]), 2)
        p = g - d
        tg += g
        td += d
        tp += p
        val = {'type': 'Credit' if credit else r.choice(['Invoice', 'Invoice', 'INV']), 'inv': w.code(r.choice(['INV-99999', 'SI99999', '9999/99', 'A99999'])),
               'date': w.date(max(1, pm - r.randint(1, 3))), 'due': w.date(pm), 'ref': w.code(r.choice(['PO 99999', '4500999999', 'PO-9999'])),
               'gross': w.money(g), 'ded': w.money(d), 'paid': w.money(p)}
        rows.append(row([val[c] for c in order]))
    n = len(order)
    tv = {'gross': w.money(tg), 'ded': w.money(td), 'paid': w.money(tp, sym=True)}
    lab = r.choice(['Total', 'Total paid', 'Payment total'])
    pi = order.index('paid')
    first = min(i for i, c in enumerate(order) if c in tv)
    if first > 0 and r.random() < 0.6:
        cells = [lab] + [tv[c] for c in order[first:]]
        rows.append(row(cells, kind='total', span=[first] + [1] * (n - first), rule=r.random() < 0.7, gap=r.random() < 0.3))
    else:
        rows += total_rows(r, n, [(lab, tv['paid'])])
    els.append(TABLE(r, [(aligns[c], False) for c in order], [heads[c] for c in order], rows))
    if r.random() < 0.7:
        els.append(P(r.choice(['Queries: %s, %s, %s.' % (w.person(), r.choice(['Accounts Payable', 'Finance', 'Purchase Ledger']),
                                                                  r.choice(['ap', 'finance', 'ledger']) + '@' + payer.split()[0].lower() + '.example.com'),
                               'Please do not reply to this message; send any query to our purchase ledger team.',
                               'Amounts are shown in %s.' % w.cur_code]), size=r.choice(['n', 's'])))
    return els


def k_reminder(w, r, maker):
    """Payment reminder: a letter with the customer address beside the reference block, the
    reminder text, the overdue invoices, what to do, a signature."""
    w.pick_money(maker)
    seller = w.company()
    els = []
    letterhead(w, r, els, seller)
    who = w.person()
    attn = r.random() < 0.6
    cust = B(None, w.address(attn=attn))
    am = r.randint(3, 12)
    refs = [(r.choice(['Date', 'Date:']), w.long_date(am)), (r.choice(['Account', 'Account no.', 'Customer no.']), w.code(r.choice(['C99999', 'ACC-9999', '99999']))),
            (r.choice(['Our ref.', 'Reference']), w.code(r.choice(['REM/9999', 'DUN-999', 'AR99999'])))]
    if r.random() < 0.5:
        refs.append((r.choice(['Contact', 'Credit controller']), who))
    rb = B(None, pairs=kv(r, refs))
    els.append(BLOCKS([cust, rb], r) if r.random() < 0.7 else BLOCKS([cust], r))
    if len(els[-1]['blocks']) == 1:
        els.append(P(refs[0][1], align=r.choice(['right', None])))
    stage = r.choice([1, 1, 2, 3])
    els.append(T(r.choice({1: ['Payment reminder', 'Friendly reminder: invoices overdue', 'Reminder of unpaid invoices'],
                           2: ['Second reminder', 'Overdue account: second reminder'],
                           3: ['Final reminder', 'Final notice before collection']}[stage]), level=r.choice([1, 2])))
    # greet the person the letter is addressed to, when there is one
    named = cust['lines'][1].replace('Attn: ', '').replace('FAO ', '') if attn else None
    els.append(P('Dear %s,' % named if named else r.choice(['Dear Sir or Madam,', 'Dear Accounts Payable team,', 'Dear Customer,'])))
    els.append(P({1: 'According to our records the invoices listed below are now past their due date. It may be that your payment is already on its way, in which case please accept our thanks and ignore this letter.',
                  2: 'We wrote to you recently about the invoices listed below, which are still unpaid. Please arrange payment within seven days of the date of this letter.',
                  3: 'Despite our earlier reminders the invoices below remain unpaid. Unless we receive payment in full within seven days we will place the account on stop and pass the debt to our collection agent.'}[stage]))
    have = pick_cols(r, {'inv', 'due', 'out'}, ['date', 'ref', 'days', 'amount'], 3, 6)
    order = [c for c in ['inv', 'date', 'ref', 'due', 'days', 'amount', 'out'] if c in have]
    heads = {'inv': r.choice(['Invoice', 'Invoice no.', 'Document']), 'date': r.choice(['Date', 'Invoice date']),
             'ref': r.choice(['Your order', 'Your ref.', 'PO']), 'due': r.choice(['Due', 'Due date', 'Payable by']),
             'days': r.choice(['Days overdue', 'Days late', 'Overdue']), 'amount': r.choice(['Amount', 'Invoice total', 'Original']),
             'out': r.choice(['Outstanding', 'Balance', 'Amount due', 'Open'])}
    aligns = {'inv': 'l', 'date': r.choice('lc'), 'ref': 'l', 'due': r.choice('lc'), 'days': r.choice('rc'), 'amount': 'r', 'out': 'r'}
    rows = []
    tot = 0
    for k in range(r.randint(1, 6)):
        a = round(r.uniform(60, 7800), 2)
        o = a if r.random() < 0.75 else round(a * r.uniform(0.2, 0.8), 2)
        tot += o
        dm = max(1, am - r.randint(1, 3))
        val = {'inv': w.code(r.choice(['INV-99999', 'SI99999', '9999/99'])), 'date': w.date(max(1, dm - 1)),
               'ref': w.code(r.choice(['PO 99999', '4500999999', 'AA-9999'])), 'due': w.date(dm),
               'days': str(r.randint(3, 95)), 'amount': w.money(a), 'out': w.money(o)}
        rows.append(row([val[c] for c in order]))
    n = len(order)
    fee = 0
    tots = []
    if stage > 1 and r.random() < 0.5:
        fee = r.choice([40, 70, 100])
        tots.append((r.choice(['Late payment fee', 'Recovery charge']), w.money(fee)))
    tots.append((r.choice(['Total due', 'Total overdue', 'Balance now due']), w.money(tot + fee, sym=True)))
    els.append(TABLE(r, [(aligns[c], False) for c in order], [heads[c] for c in order], rows + total_rows(r, n, tots)))
    els.append(P(r.choice([
        'You can pay by bank transfer to the account shown below, quoting the invoice numbers as the reference.',
        'If you have a query about any of these invoices, please call our credit control team so that we can resolve it quickly.',
        'If you have already paid, please send us the remittance details so that we can match your payment.'])))
    banked = r.random() < 0.6
    if banked:
        bank = [('Account name', seller), ('Sort code', w.code('99 99 99')), ('Account no.', w.code('99999999'))]
        if r.random() < 0.5:
            bank = [('Account name', seller), ('IBAN', w.code('GB99 AAAA 9999 9999 9999 99')), ('BIC', w.code('AAAAGB9A'))]
        els.append(BLOCKS([B(r.choice(['Bank details', 'Pay to', None]), pairs=kv(r, bank))], r))
    els.append(P(r.choice(['Yours faithfully,', 'Yours sincerely,', 'Kind regards,'])))
    # the firm name is left out under the signature when the bank block already names it
    sig = [who, r.choice(['Credit Controller', 'Accounts Receivable', 'Credit Manager', 'Finance Assistant'])]
    els.append(BLOCKS([B(None, sig if banked else sig + [seller])], r))
    return els


WAREHOUSES = ['Leeds', 'Bristol', 'Daventry', 'Glasgow', 'Rotterdam', 'Dublin', 'Omaha', 'Dayton']


def k_stock(w, r, maker):
    """Stock report: report details, stock by item (grouped by warehouse or category with
    subtotals, or flat) with on hand, allocated, available, reorder level, value and status,
    then a note and a short legend."""
    w.pick_money(maker)
    els = []
    if r.random() < 0.5:
        letterhead(w, r, els, None)
    dm = r.randint(1, 12)
    els.append(T(r.choice(['Stock Report', 'STOCK REPORT', 'Stock Levels', 'Inventory Report', 'Stock on hand report'])))
    pairs = [(r.choice(['As at', 'Stock date', 'Report date']), w.date(dm)), (r.choice(['Prepared by', 'Run by']), w.person())]
    if r.random() < 0.6:
        pairs.append((r.choice(['Warehouse', 'Location']), r.choice(['All sites', 'All warehouses'] + WAREHOUSES)))
    if r.random() < 0.5:
        pairs.append(('For', r.choice(['Sales team', 'Customer service', 'Weekly stock meeting', w.company()])))
    pidx = len(els)
    if r.random() < 0.7:
        els.append(BLOCKS([B(None, pairs=kv(r, pairs))], r))
    else:
        els.append(P(' | '.join('%s %s' % (k, v) for k, v in kv(r, pairs)), size='s'))
    if r.random() < 0.5:
        els.append(P(r.choice([
            'Figures are taken from the warehouse system at close of business. Available stock is on hand less stock allocated to open orders.',
            'Items below their reorder level are flagged. Please check availability with the warehouse before promising large orders.',
            'This report lists stock held for sale. Damaged and quarantined stock is not included.'])))
    have = pick_cols(r, {'item', 'onhand'}, ['code', 'alloc', 'avail', 'reorder', 'value', 'status', 'uom', 'bin'], 3, 6)
    order = [c for c in ['code', 'item', 'bin', 'uom', 'onhand', 'alloc', 'avail', 'reorder', 'value', 'status'] if c in have]
    heads = {'code': r.choice(['SKU', 'Item code', 'Part no.']), 'item': r.choice(['Description', 'Item', 'Product']),
             'bin': r.choice(['Bin', 'Location']), 'uom': r.choice(['Unit', 'UoM']),
             'onhand': r.choice(['On hand', 'In stock', 'Qty on hand']), 'alloc': r.choice(['Allocated', 'On order', 'Reserved']),
             'avail': r.choice(['Available', 'Free stock']), 'reorder': r.choice(['Reorder level', 'Min', 'Reorder at']),
             'value': r.choice(['Value', 'Stock value', 'Cost value']), 'status': r.choice(['Status', 'Flag'])}
    aligns = {'code': 'l', 'item': 'l', 'bin': r.choice('lc'), 'uom': r.choice('lc'), 'onhand': r.choice('rrc'), 'alloc': r.choice('rrc'),
              'avail': r.choice('rrc'), 'reorder': r.choice('rrc'), 'value': 'r', 'status': r.choice('lc')}
    longdesc = r.random() < 0.35
    group = r.choice(['none', 'wh', 'cat']) if len(order) >= 3 else 'none'
    n = len(order)
    rows = []
    gtv = 0
    gto = 0
    groups = r.sample(WAREHOUSES, r.randint(2, 3)) if group == 'wh' else \
        r.sample(['Furniture', 'Consumables', 'Electronics', 'Safety', 'Packaging', 'Services'], r.randint(2, 3)) if group == 'cat' else [None]
    gpre = r.choice(['Warehouse: ', '', 'Site: ']) if group == 'wh' else r.choice(['', 'Category: '])
    if group == 'wh':
        # a report split by warehouse covers them all
        pairs = [(k, 'All sites' if k in ('Warehouse', 'Location') else v) for k, v in pairs]
        if els[pidx]['t'] == 'blocks':
            els[pidx]['blocks'][0]['pairs'] = kv(r, pairs)
        else:
            els[pidx]['text'] = ' | '.join('%s %s' % (k, v) for k, v in kv(r, pairs))
    pool = list(GOODS)
    r.shuffle(pool)
    for gi, gname in enumerate(groups):
        if gname:
            rows.append(row([gpre + gname], kind='group', span=[n],
                            gap=gi > 0 and r.random() < 0.5))
        tv = to = 0
        for _ in range(r.randint(2, 5) if gname else r.randint(5, 11)):
            g = pool.pop()
            oh = r.choice([r.randint(0, 40), r.randint(20, 900)])
            al = min(oh, r.randint(0, 120))
            ro = r.choice([10, 20, 25, 50, 100])
            v = oh * r.uniform(g[2], g[3]) * 0.6
            tv += v
            to += oh
            st = 'Out of stock' if oh == 0 else 'Below reorder' if oh - al < ro else r.choice(['OK', 'In stock', 'OK'])
            val = {'code': w.code(r.choice(['AA-9999', 'AAA9999', '999-9999'])), 'item': g[1] if longdesc else g[0],
                   'bin': w.code(r.choice(['A99-9', 'B9-99', 'R99 S9'])), 'uom': g[4], 'onhand': '{:,}'.format(oh), 'alloc': '{:,}'.format(al),
                   'avail': '{:,}'.format(oh - al), 'reorder': str(ro), 'value': w.money(v), 'status': st}
            rows.append(row([val[c] for c in order]))
        gtv += tv
        gto += to
        if gname and r.random() < 0.6:
            tot = {'onhand': '{:,}'.format(to), 'value': w.money(tv)}
            idx = [i for i, c in enumerate(order) if c in tot]
            if idx and idx[0] > 0:
                f = idx[0]
                rows.append(row([r.choice(['Subtotal', 'Total ' + gname])] + [tot.get(c, '') for c in order[f:]], kind='total',
                                span=[f] + [1] * (n - f), rule=r.random() < 0.6))
    tot = {'onhand': '{:,}'.format(gto), 'value': w.money(gtv, sym=True)}
    idx = [i for i, c in enumerate(order) if c in tot]
    if idx and idx[0] > 0 and r.random() < 0.7:
        f = idx[0]
        rows.append(row([r.choice(['Total', 'Grand total', 'All items'])] + [tot.get(c, '') for c in order[f:]], kind='total',
                        span=[f] + [1] * (n - f), rule=r.random() < 0.8, gap=r.random() < 0.3))
    els.append(TABLE(r, [(aligns[c], c == 'item' and longdesc) for c in order], [heads[c] for c in order], rows))
    if 'status' in order and r.random() < 0.6:
        els.append(T(r.choice(['Key', 'Status key', 'Legend']), level=2))
        els.append(L(['Below reorder: available stock is under the reorder level and a purchase order is due.',
                      'Out of stock: nothing on hand; check the expected date with purchasing.'], numbered=False))
    if r.random() < 0.6:
        els.append(P(r.choice(['Next report: %s.' % w.long_date(), 'Questions to the warehouse office, extension %d.' % r.randint(200, 499),
                               'Values are at standard cost in %s.' % w.cur_code]), size='s'))
    return els


KINDS = {'deliveries': k_deliveries, 'territory': k_territory, 'proforma': k_proforma, 'remittance': k_remittance,
         'reminder': k_reminder, 'stock': k_stock}


if __name__ == '__main__':
    main(KINDS)
