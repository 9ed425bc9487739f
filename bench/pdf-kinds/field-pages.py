#!/usr/bin/python3
"""Business pages a sales or customer team files, drawn at random from a seed.

    /usr/bin/python3 field-pages.py KIND SEED COUNT OUTDIR

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json (the text that must read whole).
Each page is set by one of four makers (WeasyPrint, ReportLab, groff, LaTeX) in that
maker's usual way; the page content and the truth come from one model so they cannot drift.
"""
import json
import os
import random
import sys

sys.dont_write_bytecode = True  # no compiled page machinery left beside the scripts
import pagekit.model  # noqa: E402
from pagekit.model import *  # noqa: E402,F401,F403 (the model, the words, the style and the makers)

# Labels of label/value tables keep to one line each.
pagekit.model.KV_LABELS_NOWRAP = True

# ---------------------------------------------------------------- kinds

REGIONS = ['Northern', 'Southern', 'Midlands', 'Benelux', 'DACH', 'Nordic', 'West Coast', 'East Coast', 'Central', 'Iberia', 'Pacific']


def fill(R, t, ctx):
    vals = dict(ctx)
    vals.setdefault('pct', '%d%%' % R.choice([3, 4, 5, 6, 8, 10, 12, 15]))
    vals.setdefault('k', str(R.randint(3, 14)))
    vals.setdefault('month', R.choice(MONTHS))
    vals.setdefault('region', R.choice(REGIONS))
    vals.setdefault('town', R.choice(COUNTRY['UK']['towns'])[0])
    vals.setdefault('a', person(R))
    return t.format(**vals)


def pick_cols(R, pool, must, opt, lo=2, hi=6):
    """Keys of pool in pool order: all of must and some of opt, lo to hi columns in all."""
    k = R.randint(max(lo - len(must), 0), max(min(hi - len(must), len(opt)), 0))
    keys = set(must) | set(R.sample(opt, k))
    return [key for key, _ in pool if key in keys]


def short_money(S, v):
    return money_fmt(S, v).replace('.00', '').replace(',00 ', ' ')


def cur_word(S):
    return {'$': 'USD', '£': 'GBP', '€': 'EUR', 'EUR': 'EUR', '€eu': 'EUR', 'plain': 'EUR'}[S['money']]


def plain_num(S, v, dec=0):
    s = ('{:,.%df}' % dec).format(v)
    if S['money'] == '€eu':
        s = s.replace(',', 'X').replace('.', ',').replace('X', '.')
    return s


# ---- trade-show lead lists

SHOWS = [('Facilities Show', 'ExCeL London', 'London'), ('Packaging Innovations', 'NEC', 'Birmingham'),
         ('Logistics Link North', 'Manchester Central', 'Manchester'), ('Retail Technology Expo', 'Olympia', 'London'),
         ('Hannover Messe', 'Messegelände', 'Hannover'), ('ProMat', 'McCormick Place', 'Chicago'),
         ('Food Processing Live', 'SEC', 'Glasgow'), ('Healthcare Estates', 'Manchester Central', 'Manchester'),
         ('Interpack', 'Messe Düsseldorf', 'Düsseldorf'), ('Office Buyers Forum', 'RAI', 'Amsterdam'),
         ('Warehouse Automation Summit', 'Colorado Convention Center', 'Denver'), ('Print Week Live', 'Event City', 'Manchester'),
         ('Dental Showcase', 'ExCeL London', 'London'), ('Smart Buildings Expo', 'Paris Expo', 'Paris')]
JOBS = ['Procurement Manager', 'Head of Operations', 'IT Director', 'Facilities Manager', 'Senior Buyer', 'Plant Manager',
        'Operations Director', 'Category Manager', 'Office Manager', 'Finance Director', 'Warehouse Manager',
        'Practice Manager', 'Technical Director', 'Purchasing Lead', 'Site Engineer', 'Managing Director']
INTERESTS = ['Wants a demo of the handheld scanners for two warehouses', 'Asked for pricing on forty units before the end of the quarter',
             'Current contract ends in the autumn and they are looking at options', 'Interested in the service plan more than the hardware',
             'Needs a solution that works with their existing ERP system', 'Visited the stand twice and took the full brochure',
             'Looking for a second supplier for the northern sites', 'Budget approved for next year, wants a call in January',
             'Asked about leasing instead of buying outright', 'Heard about us from a partner and wants a site survey',
             'Comparing us with two other vendors this month', 'Only collecting information for now',
             'Wants references from customers in food production', 'Asked for a trial unit for four weeks',
             'Opening a new depot and needs everything fitted by spring', 'Unhappy with current supplier response times']
PRODUCTS = ['Label printers', 'Handheld scanners', 'Service plans', 'Shelving systems', 'Access control', 'Cleaning robots',
            'Energy monitoring', 'Fleet tracking', 'Packaging machines', 'Vending units', 'Desk booking software']


def build_leads(D, R, scale):
    S = D.S
    show, venue, town = R.choice(SHOWS)
    d0 = workday(R, rand_date(R))
    ndays = R.choice([2, 3, 3, 4])
    days = [add_days(d0, i) for i in range(ndays)]
    if R.random() < 0.35:
        masthead(D, R)
    D.title(R.choice(['Trade show leads', 'Lead list', 'Exhibition leads', 'Show leads report', 'Leads captured at the stand']),
            '%s %d, %s' % (show, d0[0], town) if R.random() < 0.7 else None)
    team = [person(R) for _ in range(R.randint(2, 4))]
    stand = R.choice(['Hall %d, Stand %s%d' % (R.randint(1, 12), R.choice('ABCDEFGH'), R.randint(10, 99)), 'Stand %d' % R.randint(100, 990)])
    r = R.random()
    if r < 0.45:
        pairs = [('Event', show), ('Venue', venue + ', ' + town), ('Dates', '%s to %s' % (date_fmt(S, days[0]), date_fmt(S, days[-1]))),
                 ('Stand', stand), ('Stand team', ', '.join(team))]
        D.kv(pairs[:R.randint(3, 5)], across=R.choice([1, 1, 2]))
    elif r < 0.8:
        D.blocks([[caps(S, 'Event', 'block_caps'), show, venue, town, stand],
                  [caps(S, R.choice(['Stand team', 'Collected by', 'Team']), 'block_caps')] + team])
    D.p(R.choice(['The list below holds every lead scanned or written down at the stand. Hot leads should be called within two working days.',
                  'Leads were captured on the badge scanner and checked against the CRM before this list was sent out.',
                  'Please follow up your own leads first and update the CRM once contact has been made.',
                  'This list replaces the raw scanner export. Duplicates and existing customers have been removed.']))
    D.h(caps(S, R.choice(['Leads', 'Lead list', 'Contacts collected', 'Visitors to the stand'])))
    rating_style = R.choice(['word', 'letter', 'score'])
    ratings = {'word': ['Hot', 'Warm', 'Cold'], 'letter': ['A', 'B', 'C'], 'score': ['5', '4', '3', '2', '1']}[rating_style]
    pool = [('no', Col(caps(S, R.choice(['No.', '#']), 'th_caps'), 'r')),
            ('name', Col(caps(S, R.choice(['Name', 'Contact', 'Visitor']), 'th_caps'), 'l')),
            ('co', Col(caps(S, R.choice(['Company', 'Organisation', 'Account']), 'th_caps'), 'l', wrap=R.random() < 0.4)),
            ('job', Col(caps(S, R.choice(['Job title', 'Role', 'Position']), 'th_caps'), 'l', wrap=R.random() < 0.4)),
            ('town', Col(caps(S, R.choice(['Town', 'Location', 'City']), 'th_caps'), 'l')),
            ('email', Col(caps(S, 'Email', 'th_caps'), 'l')),
            ('phone', Col(caps(S, R.choice(['Phone', 'Telephone']), 'th_caps'), 'l')),
            ('prod', Col(caps(S, R.choice(['Product', 'Interest']), 'th_caps'), 'l')),
            ('notes', Col(caps(S, R.choice(['Notes', 'Comments', 'What they need']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('rating', Col(caps(S, R.choice(['Rating', 'Priority', 'Score']), 'th_caps'), R.choice(['c', 'l', 'c']))),
            ('owner', Col(caps(S, R.choice(['Owner', 'Follow up by', 'Rep']), 'th_caps'), 'l')),
            ('due', Col(caps(S, R.choice(['Follow up', 'Call by', 'Next contact']), 'th_caps'), R.choice(['l', 'r']))),
            ('value', Col(caps(S, R.choice(['Est. value', 'Potential', 'Budget']), 'th_caps'), 'r'))]
    order = pick_cols(R, pool, ['name', 'co'], ['no', 'job', 'town', 'email', 'phone', 'prod', 'notes', 'rating', 'owner', 'due', 'value'], 3, 6)
    if 'email' in order and 'notes' in order and len(order) > 5:
        order.remove('email')
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.92)
    n = max(3, int(R.randint(8, 16) * scale))
    group = R.choice([None, None, 'day', 'rating']) if 'rating' not in order or R.random() < 0.5 else None
    leads = []
    for i in range(n):
        cc = R.choice(list(COUNTRY))
        nm = person(R)
        co = company(R, cc)
        leads.append({'name': nm, 'co': co, 'job': R.choice(JOBS), 'town': R.choice(COUNTRY[cc]['towns'])[0],
                      'email': email(nm, co), 'phone': phone(R, cc), 'prod': R.choice(PRODUCTS), 'notes': R.choice(INTERESTS),
                      'rating': R.choice(ratings), 'owner': R.choice([initials(t) for t in team]) if R.random() < 0.5 or 'name' not in order else R.choice(team).split()[0],
                      'due': date_fmt(S, workday(R, add_days(days[-1], R.randint(1, 12)))),
                      'value': short_money(S, R.randint(2, 120) * 500.0), 'day': R.randrange(ndays)})
    owner_initials = R.random() < 0.5
    for l in leads:
        l['owner'] = initials(R.choice(team)) if owner_initials else R.choice(team).split()[0]
    k = 0
    if group == 'day':
        dpre = R.random() < 0.5
        for di in range(ndays):
            ls = [l for l in leads if l['day'] == di]
            if not ls:
                continue
            T.group(('Day %d, ' % (di + 1) if dpre else '') + '%s %s' % (weekday(days[di]), date_fmt(S, days[di], long=True)))
            for l in ls:
                k += 1
                l['no'] = str(k)
                T.row([l[c] for c in order])
    elif group == 'rating':
        gpre = R.choice(['Rating ', 'Priority '])
        for rt in ratings:
            ls = [l for l in leads if l['rating'] == rt]
            if not ls:
                continue
            T.group({'Hot': 'Hot leads', 'Warm': 'Warm leads', 'Cold': 'Cold leads'}.get(rt, gpre + rt))
            for l in ls:
                k += 1
                l['no'] = str(k)
                T.row([l[c] for c in order])
    else:
        for l in leads:
            k += 1
            l['no'] = str(k)
            T.row([l[c] for c in order])
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Summary', 'Leads by rating', 'At a glance'])))
        cols = [Col(caps(S, R.choice(['Rating', 'Priority']), 'th_caps'), 'l'), Col(caps(S, 'Leads', 'th_caps'), 'r')]
        share = R.random() < 0.6
        if share:
            cols.append(Col(caps(S, R.choice(['Share', '% of total']), 'th_caps'), 'r'))
        T2 = Table(cols, header=True)
        for rt in ratings:
            c = sum(1 for l in leads if l['rating'] == rt)
            T2.row([rt, str(c)] + (['%d%%' % round(100 * c / n)] if share else []))
        if share:
            T2.sum(['Total', str(n), '100%'])
        else:
            T2.total('Total', str(n))
        T2.style['total_right'] = False
        D.table(T2)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Next steps', 'Follow up', 'What happens now'])))
        D.list(R.sample(['Call every hot lead within two working days of the show.',
                         'Send the brochure and the show offer to all warm leads this week.',
                         'Add cold leads to the quarterly newsletter only.',
                         'Record every call in the CRM against the campaign code for the show.',
                         'Pass leads outside your territory to the regional manager.',
                         'The show discount is valid for orders placed within thirty days.'], R.randint(2, 4)), ordered=R.random() < 0.4)


# ---- customer visit reports

VISIT_PURPOSE = ['Quarterly account review and introduction of the new service manager.',
                 'Site survey ahead of the planned rollout to the second warehouse.',
                 'Follow up on the complaint about delivery times raised last month.',
                 'Demonstration of the new product range to the operations team.',
                 'Renewal discussion and review of usage over the past year.',
                 'First meeting with the new head of procurement.']
VISIT_DISC = [
    'The customer is broadly happy with the service but feels that deliveries to {town} are often late on Fridays.',
    '{a} explained that the budget for next year has been approved and includes money for replacing the older units.',
    'We walked through the site with the operations team and counted {k} points where new equipment would be needed.',
    'Their current supplier has offered a lower price, but the customer values our local engineers and faster repairs.',
    'The team asked for training for new starters, as staff turnover on the night shift is high.',
    '{a} raised the invoice errors from the spring and asked for a single monthly invoice instead of one for each delivery.',
    'There is interest in the service plan, provided that it covers weekend call outs at no extra charge.',
    'The customer plans to open a new site in {town} next year and wants us involved from the design stage.',
    'A decision on the renewal will be made by the board in {month}, and {a} will present our proposal there.',
    'We agreed that the pilot will run for six weeks on one line before any wider rollout is considered.']
VISIT_ACTIONS = ['Send the revised quotation for the replacement units', 'Arrange training for the night shift team',
                 'Check Friday delivery slots with the logistics team', 'Set up a single monthly invoice for the account',
                 'Book a demonstration at the new site', 'Share two customer references from the same sector',
                 'Prepare the renewal proposal for the board meeting', 'Confirm the pilot start date and success measures',
                 'Send the service plan terms with weekend cover', 'Introduce the customer to our design team']


def build_visit(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    cust = company(R, cc)
    d = workday(R, rand_date(R))
    rep, mgr = person(R), person(R)
    ours = company(R)
    contacts = [person(R) for _ in range(R.randint(2, 4))]
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Customer visit report', 'Visit report', 'Call report', 'Site visit report', 'Account visit summary']),
            cust if R.random() < 0.5 else None)
    details = ['%s: %s' % (R.choice(['Date', 'Visit date']), date_fmt(S, d)),
               '%s: %s' % (R.choice(['Visited by', 'Account manager', 'Author']), rep),
               '%s: %s' % (R.choice(['Type', 'Visit type']), R.choice(['On site', 'Site visit', 'Customer office', 'Video call'])),
               '%s: %s' % (R.choice(['Account no.', 'Customer no.']), 'C%05d' % R.randint(1000, 99999))]
    if R.random() < 0.5:
        details.append('Copy to: ' + mgr)
    r = R.random()
    if r < 0.6:
        cb = [caps(S, R.choice(['Customer', 'Account', 'Visited']), 'block_caps'), cust] + address(R, cc, country=R.random() < 0.4)
        D.blocks([cb, [caps(S, R.choice(['Visit details', 'Details', 'Report']), 'block_caps')] + R.sample(details, len(details))])
    else:
        pairs = [('Customer', cust)] + [tuple(x.split(': ', 1)) for x in details]
        D.kv(pairs, across=R.choice([1, 2]))
    ctx = {'a': R.choice(contacts), 'town': R.choice(COUNTRY[cc]['towns'])[0]}
    D.h(caps(S, R.choice(['Purpose of visit', 'Purpose', 'Objective'])))
    D.p(R.choice(VISIT_PURPOSE))
    D.h(caps(S, R.choice(['Attendees', 'Present', 'People met'])))
    roles = R.sample(JOBS, len(contacts))
    if R.random() < 0.6:
        cols = [Col(caps(S, 'Name', 'th_caps'), 'l'), Col(caps(S, R.choice(['Role', 'Job title']), 'th_caps'), 'l')]
        wco = R.random() < 0.5
        if wco:
            cols.append(Col(caps(S, R.choice(['Company', 'Organisation']), 'th_caps'), 'l'))
        T = Table(cols, header=R.random() < 0.85)
        for c, ro in zip(contacts, roles):
            T.row([c, ro] + ([cust] if wco else []))
        T.row([rep, R.choice(['Account Manager', 'Key Account Manager', 'Sales Executive'])] + ([ours] if wco else []))
        D.table(T)
    else:
        D.list(['%s, %s' % (c, ro) for c, ro in zip(contacts, roles)] + ['%s, %s' % (rep, R.choice(['Account Manager', 'Sales Executive']))])
    D.h(caps(S, R.choice(['Discussion', 'Summary of discussion', 'Notes'])))
    for t in R.sample(VISIT_DISC, R.randint(2, 4)):
        D.p(fill(R, t, ctx))
    if R.random() < 0.75:
        D.h(caps(S, R.choice(['Opportunities', 'Sales opportunities', 'Potential business'])))
        pool = [('opp', Col(caps(S, R.choice(['Opportunity', 'Description']), 'th_caps'), 'l', wrap=R.random() < 0.6, weight=2)),
                ('prod', Col(caps(S, R.choice(['Product', 'Range']), 'th_caps'), 'l')),
                ('val', Col(caps(S, R.choice(['Value', 'Est. value']), 'th_caps'), 'r')),
                ('prob', Col(caps(S, R.choice(['Probability', 'Chance', 'Prob.']), 'th_caps'), R.choice(['r', 'c']))),
                ('close', Col(caps(S, R.choice(['Expected close', 'Close date', 'Decision']), 'th_caps'), R.choice(['l', 'r']))),
                ('stage', Col(caps(S, 'Stage', 'th_caps'), 'l'))]
        order = pick_cols(R, pool, ['opp', 'val'], ['prod', 'prob', 'close', 'stage'], 2, 6)
        T = Table([dict(pool)[k] for k in order])
        tot = 0
        for o in R.sample(['Replacement of older units', 'Service plan for all sites', 'Fit out of the new site', 'Training for new starters',
                           'Second warehouse rollout', 'Consumables supply contract', 'Extended warranty', 'Software upgrade'], R.randint(2, 4)):
            v = R.randint(4, 90) * 1000.0
            tot += v
            row = {'opp': o, 'prod': R.choice(PRODUCTS), 'val': money_fmt(S, v), 'prob': '%d%%' % R.choice([10, 25, 40, 50, 60, 75, 90]),
                   'close': date_fmt(S, add_days(d, R.randint(20, 200))), 'stage': R.choice(['Qualify', 'Proposal', 'Negotiation', 'Discovery'])}
            T.row([row[k] for k in order])
        if R.random() < 0.5 and len(order) >= 2:
            if order[-1] == 'val':
                T.total('Total', money_fmt(S, tot))
            else:
                T.sum([('Total' if k == order[0] else money_fmt(S, tot) if k == 'val' else '') for k in order])
            T.style['total_right'] = R.random() < 0.5
        D.table(T)
    D.h(caps(S, R.choice(['Actions', 'Agreed actions', 'Follow up actions'])))
    pool = [('no', Col(caps(S, 'No.', 'th_caps'), 'r')),
            ('act', Col(caps(S, 'Action', 'th_caps'), 'l', wrap=True, weight=3)),
            ('owner', Col(caps(S, R.choice(['Owner', 'Who', 'By']), 'th_caps'), 'l')),
            ('due', Col(caps(S, R.choice(['Due', 'By when', 'Due date']), 'th_caps'), R.choice(['l', 'r', 'c'])))]
    order = pick_cols(R, pool, ['act', 'owner'], ['no', 'due'], 2, 4)
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.9)
    for i, a in enumerate(R.sample(VISIT_ACTIONS, R.randint(3, 5))):
        row = {'no': str(i + 1), 'act': a, 'owner': R.choice([rep, rep] + contacts), 'due': date_fmt(S, add_days(d, R.randint(3, 30)))}
        T.row([row[k] for k in order])
    D.table(T)
    if R.random() < 0.6:
        D.h(caps(S, R.choice(['Next visit', 'Next contact'])))
        D.p('%s %s.' % (R.choice(['The next visit is planned for', 'We agreed to meet again on', 'Next review booked for']),
                        pdate(S, workday(R, add_days(d, R.randint(30, 90))))))


# ---- usage statements of a subscription

PLANS = ['Business', 'Professional', 'Team', 'Enterprise', 'Growth', 'Standard', 'Premium']
METRICS = [('API calls', 'calls', 'per 1,000 calls', 1000, (0.4, 2.5)), ('Storage', 'GB', 'per GB', 1, (0.05, 0.3)),
           ('Active users', 'users', 'per user', 1, (4, 18)), ('Data transfer', 'GB', 'per GB', 1, (0.02, 0.12)),
           ('SMS messages', 'messages', 'per message', 1, (0.03, 0.09)), ('Video minutes', 'minutes', 'per minute', 1, (0.01, 0.05)),
           ('Documents signed', 'envelopes', 'per envelope', 1, (0.5, 2.0)), ('Support hours', 'hours', 'per hour', 1, (60, 140)),
           ('Compute hours', 'hours', 'per hour', 1, (0.08, 0.6)), ('Report exports', 'exports', 'per export', 1, (0.1, 0.5))]
SERVICES = ['Core platform', 'Messaging', 'Analytics', 'Storage and backup', 'Integrations']


def build_usage(D, R, scale):
    S = D.S
    pcc = R.choice(list(COUNTRY))
    prov, _ = masthead(D, R, pcc) if R.random() < 0.7 else (company(R, pcc), pcc)
    cc = R.choice(list(COUNTRY))
    cust = company(R, cc)
    start = (R.choice([2024, 2025]), R.randint(1, 12), 1)
    import calendar
    last = calendar.monthrange(start[0], start[1])[1]
    end = (start[0], start[1], last)
    plan = R.choice(PLANS) + R.choice([' plan', ' annual', ' monthly', ''])
    D.title(R.choice(['Usage statement', 'Subscription usage statement', 'Monthly usage report', 'Statement of usage']),
            R.choice(['Period ', 'Billing period ', '']) + '%s to %s' % (date_fmt(S, start), date_fmt(S, end)) if R.random() < 0.6 else None)
    acct = R.choice(['AC', 'SUB', 'A']) + str(R.randint(100000, 999999))
    cb = [caps(S, R.choice(['Customer', 'Account holder', 'Billed to']), 'block_caps'), cust] + address(R, cc, country=R.random() < 0.5)
    det = [caps(S, R.choice(['Statement details', 'Subscription', 'Account']), 'block_caps'),
           R.choice(['Account no.: ', 'Account: ', 'Subscription ID: ']) + acct, 'Plan: ' + plan,
           R.choice(['Statement date: ', 'Issued: ']) + date_fmt(S, add_days(end, R.randint(1, 5))),
           R.choice(['Renewal date: ', 'Term ends: ']) + date_fmt(S, (end[0] + 1, end[1], R.randint(1, 28)))]
    D.blocks([cb, det] if R.random() < 0.8 else [det, cb])
    D.p(R.choice(['This statement shows what your organisation used during the period against the allowances in your plan. Usage above an allowance is charged at the rates shown.',
                  'Below is a summary of usage on your subscription for the period. Overage charges will appear on your next invoice.',
                  'Thank you for being a customer. Your usage for the period is set out below, together with any charges above your plan allowances.']))
    mets = R.sample(METRICS, max(2, int(R.randint(4, 8) * scale)))
    grouped = R.random() < 0.35 and len(mets) >= 4
    D.h(caps(S, R.choice(['Usage by service', 'Usage and allowances', 'Usage this period', 'Metered usage'])))
    pool = [('svc', Col(caps(S, R.choice(['Service', 'Item', 'Metric']), 'th_caps'), 'l')),
            ('unit', Col(caps(S, 'Unit', 'th_caps'), 'l')),
            ('incl', Col(caps(S, R.choice(['Included', 'Allowance', 'In plan']), 'th_caps'), 'r')),
            ('used', Col(caps(S, R.choice(['Used', 'Usage', 'Consumed']), 'th_caps'), 'r')),
            ('over', Col(caps(S, R.choice(['Overage', 'Over allowance', 'Excess']), 'th_caps'), 'r')),
            ('pct', Col(caps(S, R.choice(['% used', 'Use']), 'th_caps'), R.choice(['r', 'c']))),
            ('rate', Col(caps(S, R.choice(['Rate', 'Unit price', 'Price']), 'th_caps'), 'r')),
            ('amt', Col(caps(S, R.choice(['Charge', 'Amount', 'Overage charge']), 'th_caps'), 'r'))]
    order = pick_cols(R, pool, ['svc', 'used'], ['unit', 'incl', 'over', 'pct', 'rate', 'amt'], 3, 6)
    T = Table([dict(pool)[k] for k in order], header=True)
    T.style['numeric'] = R.random() < 0.3
    tot = 0.0

    def mrow(m):
        nonlocal tot
        name, unit, per, div, (lo, hi) = m
        incl = R.choice([1000, 5000, 10000, 50000, 250000]) if unit == 'calls' else R.choice([10, 25, 50, 100, 200, 500, 1000])
        used = int(incl * R.uniform(0.3, 1.6))
        over = max(0, used - incl)
        rate = round(R.uniform(lo, hi), 2)
        amt = over / div * rate
        tot += amt
        row = {'svc': name, 'unit': unit, 'incl': plain_num(S, incl), 'used': plain_num(S, used), 'over': plain_num(S, over),
               'pct': '%d%%' % round(100 * used / incl), 'rate': money_fmt(S, rate) + ' ' + per if 'unit' not in order else money_fmt(S, rate),
               'amt': money_fmt(S, amt)}
        T.row([row[k] for k in order])

    if grouped:
        k = 0
        for g in R.sample(SERVICES, R.randint(2, 3)):
            T.group(g)
            take = mets[k:k + R.randint(1, 3)]
            k += len(take)
            for m in take:
                mrow(m)
    else:
        for m in mets:
            mrow(m)
    if 'amt' in order and len(order) >= 2:
        if order[-1] == 'amt':
            T.total(R.choice(['Total overage', 'Total charges', 'Overage charges']), money_fmt(S, tot))
        else:
            T.sum([R.choice(['Total', 'Total charges']) if k == order[0] else (money_fmt(S, tot) if k == 'amt' else '') for k in order])
        T.style['total_right'] = R.random() < 0.6
    D.table(T)
    if R.random() < 0.75:
        D.h(caps(S, R.choice(['Usage by week', 'Weekly usage', 'Daily peaks', 'Usage over the period'])))
        ms = R.sample(mets, min(len(mets), R.randint(1, 4)))
        first = Col(caps(S, R.choice(['Week', 'Week starting', 'Period']), 'th_caps'), 'l')
        T2 = Table([first] + [Col(caps(S, '%s (%s)' % (m[0], m[1]) if m[1] in ('GB', 'hours', 'minutes') and R.random() < 0.6 else m[0], 'th_caps'), 'r') for m in ms],
                   header=True)
        sums = [0] * len(ms)
        for w in range(R.choice([4, 5])):
            ds = add_days(start, 7 * w)
            if ds[1] != start[1]:
                break
            vals = [R.randint(5, 900) * (100 if m[1] == 'calls' else 1) for m in ms]
            sums = [a + b for a, b in zip(sums, vals)]
            T2.row([date_fmt(S, ds)] + [plain_num(S, v) for v in vals])
        if R.random() < 0.7:
            T2.sum([R.choice(['Total', 'Period total'])] + [plain_num(S, v) for v in sums])
        D.table(T2)
    if R.random() < 0.7:
        D.p(R.choice(['Usage is measured in UTC and counted at the end of each day. Unused allowances do not carry over to the next period.',
                      'Rates are shown excluding tax. Questions about this statement can be raised with your account manager within thirty days.',
                      'You can raise your allowances at any time from the billing page, and the new plan applies from the next period.']),
            small=R.random() < 0.6)


# ---- sales forecasts

FC_LINES = ['Label printers', 'Handheld scanners', 'Service contracts', 'Consumables', 'Software licences', 'Installation',
            'Shelving systems', 'Access control', 'Training', 'Spare parts', 'Managed print', 'Fleet tracking']
QUARTERS = {1: ['Jan', 'Feb', 'Mar'], 2: ['Apr', 'May', 'Jun'], 3: ['Jul', 'Aug', 'Sep'], 4: ['Oct', 'Nov', 'Dec']}
FC_NOTES = ['The forecast assumes the price rise of {pct} takes effect from the first month of the quarter.',
            'Two large renewals in the {region} region are included at full value although contracts are not yet signed.',
            'Service revenue is forecast from the contracts already in place and carries little risk.',
            'Consumables follow last year with growth of {pct}, in line with the installed base.',
            'The pipeline for software licences depends on the new release shipping on time.',
            'Commit includes only deals with a signed order or a purchase order expected within the month.',
            'Best case adds deals at the proposal stage with a named budget holder.']


def build_forecast(D, R, scale):
    S = D.S
    region = R.choice(REGIONS)
    y = R.choice([2024, 2025, 2026])
    q = R.randint(1, 4)
    months = QUARTERS[q]
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Sales forecast', 'Quarterly sales forecast', 'Revenue forecast', 'Forecast submission']),
            R.choice(['Q%d %d, %s region' % (q, y, region), '%s region, quarter %d of %d' % (region, q, y), 'Q%d %d' % (q, y)]) if R.random() < 0.8 else None)
    owner = person(R)
    pairs = [('Prepared by', owner), ('Region', region), ('Period', 'Q%d %d' % (q, y)), ('Currency', cur_word(S) + R.choice(['', ', thousands'])),
             ('Version', '%d, %s' % (R.randint(1, 4), date_fmt(S, (y, {1: 1, 2: 4, 3: 7, 4: 10}[q], R.randint(1, 20)))))]
    thousands = pairs[3][1].endswith('thousands')
    if R.random() < 0.6:
        D.kv(pairs[:R.randint(4 if thousands else 3, 5)], across=R.choice([1, 2]))
    else:
        D.p('Prepared by %s for the %s region, Q%d %d. Figures in %s%s.' % (owner, region, q, y, cur_word(S), ' thousands' if thousands else ''))
    ctx = {'region': R.choice(REGIONS)}
    D.p(fill(R, R.choice(['The {region} region expects to finish the quarter at {pct} above plan, led by service contracts and consumables.',
                          'This forecast reflects the pipeline review held last week. The quarter remains behind plan by {pct}, mostly in hardware.',
                          'Bookings for the quarter are tracking close to target. The main risk is the timing of two public sector awards.']), ctx))
    D.h(caps(S, R.choice(['Forecast by month', 'Monthly forecast', 'Forecast by product line', 'Revenue by month'])))
    first = R.choice(['Product line', 'Product', 'Account', 'Sales rep', 'Category'])
    nm = R.choice([1, 2, 3, 3])
    shown = months[:nm] if nm < 3 else months
    extras = R.sample(['total', 'target', 'var', 'ly'], R.randint(0 if nm > 1 else 1, max(0, min(5 - nm, 3))))
    ex_order = [e for e in ['total', 'ly', 'target', 'var'] if e in extras]
    hname = {'total': R.choice(['Q%d total' % q, 'Quarter', 'Total']), 'target': R.choice(['Target', 'Plan', 'Quota']),
             'var': R.choice(['Variance', 'vs plan', 'Var.']), 'ly': R.choice(['Last year', 'Q%d %d' % (q, y - 1), 'Prior year'])}
    suffix = R.choice(['', ' %d' % (y % 100)]) if R.random() < 0.3 else ''
    cols = [Col(caps(S, first, 'th_caps'), 'l', wrap=R.random() < 0.2)] + [Col(caps(S, m + suffix, 'th_caps'), 'r') for m in shown] + \
           [Col(caps(S, hname[e], 'th_caps'), 'r') for e in ex_order]
    T = Table(cols, header=True)
    T.style['numeric'] = R.random() < 0.4
    moneyish = not thousands and R.random() < 0.5

    def fmt(v):
        if thousands:
            return plain_num(S, v / 1000.0)
        return short_money(S, v) if moneyish else plain_num(S, v)

    def vals_for():
        base = R.randint(8, 160) * 1000.0
        mv = [base * R.uniform(0.7, 1.3) for _ in shown]
        tot = sum(mv) * (3.0 / nm)
        tgt = tot * R.uniform(0.85, 1.2)
        ly = tot * R.uniform(0.75, 1.1)
        return mv, tot, tgt, ly

    if first == 'Sales rep':
        labels = [person(R) for _ in range(8)]
    elif first == 'Account':
        labels = [R.choice(CO_A) + ' ' + R.choice(CO_B) for _ in range(8)]
    else:
        labels = R.sample(FC_LINES, 8)
    grouped = R.random() < 0.4 and first != 'Sales rep'
    n = max(2, int(R.randint(4, 8) * scale))
    grand = None
    varfmt = R.choice(['%+.1f%%', '%+.0f%%'])

    def add(acc, v):
        mv, tot, tgt, ly = v
        if acc is None:
            return [list(mv), tot, tgt, ly]
        return [[a + b for a, b in zip(acc[0], mv)], acc[1] + tot, acc[2] + tgt, acc[3] + ly]

    def row_cells(label, v):
        mv, tot, tgt, ly = v
        out = [label] + [fmt(x) for x in mv]
        for e in ex_order:
            out.append({'total': fmt(tot), 'target': fmt(tgt), 'ly': fmt(ly), 'var': varfmt % (100 * (tot - tgt) / tgt)}[e])
        return out

    if grouped:
        groups = R.sample(['Hardware', 'Services', 'Software', 'Recurring', 'New business', 'Existing customers'], 2)
        k = 0
        for g in groups:
            T.group(g)
            sub = None
            for lab in labels[k:k + max(2, n // 2)]:
                v = vals_for()
                sub = add(sub, v)
                T.row(row_cells(lab, v))
            k += max(2, n // 2)
            if R.random() < 0.7:
                T.sum(row_cells(R.choice(['Subtotal ', 'Total ']) + g.lower() if R.random() < 0.5 else 'Subtotal', sub))
            grand = add(grand, sub)
    else:
        for lab in labels[:n]:
            v = vals_for()
            grand = add(grand, v)
            T.row(row_cells(lab, v))
    if R.random() < 0.85:
        T.sum(row_cells(R.choice(['Total', 'Region total', 'Grand total']), grand))
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Forecast categories', 'Commit and best case', 'Forecast by rep'])))
        cats = R.sample(['Closed', 'Commit', 'Best case', 'Pipeline', 'Omitted'], R.randint(2, 4))
        cats = [c for c in ['Closed', 'Commit', 'Best case', 'Pipeline', 'Omitted'] if c in cats]
        T2 = Table([Col(caps(S, R.choice(['Sales rep', 'Owner', 'Rep']), 'th_caps'), 'l')] + [Col(caps(S, c, 'th_caps'), 'r') for c in cats],
                   header=True)
        sums = [0.0] * len(cats)
        for p in [person(R) for _ in range(max(2, int(R.randint(3, 6) * scale)))]:
            vs = [R.randint(5, 300) * 1000.0 for _ in cats]
            sums = [a + b for a, b in zip(sums, vs)]
            T2.row([p] + [fmt(v) for v in vs])
        if R.random() < 0.7:
            T2.sum(['Total'] + [fmt(v) for v in sums])
        D.table(T2)
    D.h(caps(S, R.choice(['Assumptions', 'Notes', 'Assumptions and risks'])))
    items = [fill(R, t, ctx) for t in R.sample(FC_NOTES, R.randint(2, 4))]
    if R.random() < 0.5:
        D.list(items, ordered=R.random() < 0.3)
    else:
        for t in items:
            D.p(t)


# ---- tender summaries

AUTHORITIES = ['North Yorkshire County Council', 'Greater Lisburn Health Trust', 'City of Westbrook Council', 'Kestrel Housing Association',
               'University of Calderbridge', 'Department for Regional Transport', 'Harbour Valley NHS Foundation Trust',
               'Stadt Leipzig', 'Gemeente Utrecht', 'Metropolitan Police Estates', 'Port of Rivermead Authority', 'Summit Schools Trust']
TENDERS = [('Supply and maintenance of multifunction printers', ['Printers for offices', 'Printers for schools', 'Managed print service']),
           ('Framework for warehouse equipment and servicing', ['Racking and shelving', 'Handling equipment', 'Planned maintenance']),
           ('Provision of access control and CCTV', ['Access control', 'CCTV and monitoring', 'Maintenance and call outs']),
           ('Supply of cleaning equipment and consumables', ['Cleaning machines', 'Consumables', 'Training']),
           ('Fleet tracking and telematics services', ['Tracking hardware', 'Software and reporting']),
           ('Office furniture for the new civic centre', ['Desks and seating', 'Storage', 'Meeting rooms', 'Installation']),
           ('Energy monitoring across the estate', ['Meters and sensors', 'Data platform', 'Support'])]
LOT_DESC = ['Supply, delivery and installation at around {k} sites across the county',
            'Planned and reactive maintenance with a four hour response in core hours',
            'Consumables and spare parts on a call off basis for the length of the contract',
            'Training for staff at each site and a named account manager',
            'Software licences, hosting and reporting for all users',
            'Removal and recycling of existing equipment at the end of its life']
CRITERIA = [('Price', None), ('Quality of service', 'Response times, staffing and escalation'),
            ('Technical solution', 'How the proposed equipment meets the specification'), ('Social value', 'Local jobs, apprenticeships and community benefit'),
            ('Sustainability', 'Carbon reduction, recycling and packaging'), ('Implementation plan', 'Timetable, risks and handover'),
            ('Account management', 'Reviews, reporting and contract management')]
REQUIREMENTS = ['Public liability insurance of at least five million pounds', 'ISO 9001 and ISO 14001 certification',
                'Three references from public sector contracts of similar size', 'Audited accounts for the last two years',
                'A named contract manager based within fifty miles of the main site', 'Cyber Essentials Plus certification',
                'Engineers with current safety training and background checks', 'A business continuity plan tested in the last year']


def build_tender(D, R, scale):
    S = D.S
    auth = R.choice(AUTHORITIES)
    name, lots = R.choice(TENDERS)
    pub = workday(R, rand_date(R))
    ref = R.choice(['TND', 'ITT', 'RFP', 'CT']) + '%d' % R.randint(1000, 99999)
    val = R.randint(4, 180) * 25000.0
    years = R.choice([2, 3, 4, 5])
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Tender summary', 'Bid summary', 'Tender review', 'Opportunity summary: tender']), name if R.random() < 0.8 else None)
    keyfacts = [('Reference', ref), ('Buyer', auth), ('Procedure', R.choice(['Open', 'Restricted', 'Competitive flexible', 'Mini competition'])),
                ('Published', date_fmt(S, pub)), ('Questions by', date_fmt(S, add_days(pub, R.randint(10, 20)))),
                ('Deadline', date_fmt(S, add_days(pub, R.randint(28, 45))) + R.choice(['', ' at 12:00', ', noon'])),
                ('Estimated value', short_money(S, val)), ('Term', '%d years%s' % (years, R.choice(['', ' plus one', ' plus two'])))]
    r = R.random()
    if r < 0.5:
        D.kv(keyfacts[:R.randint(5, 8)], across=R.choice([1, 1, 2]))
    else:
        cc = R.choice(['UK', 'UK', 'IE', 'DE', 'NL'])
        ab = [caps(S, R.choice(['Contracting authority', 'Buyer', 'Issued by']), 'block_caps'), auth] + address(R, cc, country=R.random() < 0.3)
        if R.random() < 0.6:
            ab.append(R.choice(['Contact: ', 'Procurement lead: ']) + person(R))
        kb = [caps(S, R.choice(['Key facts', 'Tender details', 'At a glance']), 'block_caps')] + ['%s: %s' % kv for kv in keyfacts if kv[0] != 'Buyer'][:R.randint(4, 7)]
        D.blocks([ab, kb])
    D.h(caps(S, R.choice(['Scope', 'What is being bought', 'Summary of requirement'])))
    D.p('%s is seeking %s for a term of %d years. %s' % (auth, R.choice(['a single supplier', 'up to three suppliers', 'suppliers for one or more lots']),
                                                       years, R.choice(['Bidders may bid for any number of lots.', 'The contract will be awarded on the most economically advantageous tender.',
                                                                        'An incumbent supplier is in place and has held the contract since it began.'])))
    D.h(caps(S, R.choice(['Lots', 'Lot structure'])))
    pool = [('lot', Col(caps(S, 'Lot', 'th_caps'), R.choice(['l', 'c']))),
            ('title', Col(caps(S, R.choice(['Title', 'Lot title']), 'th_caps'), 'l')),
            ('desc', Col(caps(S, R.choice(['Description', 'Scope']), 'th_caps'), 'l', wrap=True, weight=3)),
            ('val', Col(caps(S, R.choice(['Est. value', 'Value']), 'th_caps'), 'r')),
            ('bid', Col(caps(S, R.choice(['Bid', 'We bid', 'Decision']), 'th_caps'), R.choice(['c', 'l'])))]
    order = pick_cols(R, pool, ['lot', 'title'], ['desc', 'val', 'bid'], 2, 5)
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.9)
    shares = [R.uniform(1, 3) for _ in lots]
    tot = 0
    for i, (lt, sh) in enumerate(zip(lots, shares)):
        v = round(val * sh / sum(shares), -3)
        tot += v
        row = {'lot': str(i + 1), 'title': lt, 'desc': fill(R, R.choice(LOT_DESC), {}), 'val': short_money(S, v),
               'bid': R.choice(['Yes', 'Yes', 'No', 'Partner'])}
        T.row([row[k] for k in order])
    if 'val' in order and order[-1] == 'val' and R.random() < 0.5:
        T.total('Total', short_money(S, tot))
        T.style['total_right'] = R.random() < 0.5
    D.table(T)
    D.h(caps(S, R.choice(['Key dates', 'Timetable', 'Tender timetable'])))
    ms = [('Tender published', 0), ('Clarification questions close', R.randint(10, 18)), ('Site visits', R.randint(7, 14)),
          ('Tender return', R.randint(28, 40)), ('Presentations', R.randint(45, 55)), ('Award decision', R.randint(60, 75)),
          ('Standstill ends', R.randint(76, 85)), ('Contract start', R.randint(90, 120))]
    ms = sorted([ms[0]] + R.sample(ms[1:], R.randint(3, 6)), key=lambda x: x[1])
    wtime = R.random() < 0.35
    cols = [Col(caps(S, R.choice(['Milestone', 'Stage', 'Event']), 'th_caps'), 'l'), Col(caps(S, 'Date', 'th_caps'), R.choice(['l', 'r']))]
    if wtime:
        cols.append(Col(caps(S, 'Time', 'th_caps'), 'r'))
    if R.random() < 0.3:
        cols.insert(1, Col(caps(S, 'Day', 'th_caps'), 'l'))
    T = Table(cols, header=R.random() < 0.85)
    for m, off in ms:
        dd = workday(R, add_days(pub, off))
        row = [m] + ([weekday(dd)] if len(cols) > 2 and cols[1].name.lower() == 'day' else []) + [date_fmt(S, dd)]
        if wtime:
            row.append(R.choice(['12:00', '17:00', '10:00', '']))
        T.row(row)
    D.table(T)
    D.h(caps(S, R.choice(['Evaluation criteria', 'How bids are scored', 'Award criteria'])))
    crit = [CRITERIA[0]] + R.sample(CRITERIA[1:], R.randint(2, 4))
    ws = [R.choice([30, 40, 50, 60])]
    rest = 100 - ws[0]
    for i in range(len(crit) - 1):
        left = len(crit) - 1 - i
        w = rest if left == 1 else 5 * max(1, round(rest / left / 5 + R.choice([-1, 0, 1])))
        w = min(w, rest - 5 * (left - 1))
        ws.append(w)
        rest -= w
    desc = R.random() < 0.6
    cols = [Col(caps(S, R.choice(['Criterion', 'Criteria']), 'th_caps'), 'l'), Col(caps(S, R.choice(['Weighting', 'Weight', 'Score %']), 'th_caps'), R.choice(['r', 'c']))]
    if desc:
        cols.append(Col(caps(S, R.choice(['What is assessed', 'Covers', 'Notes']), 'th_caps'), 'l', wrap=True, weight=2))
    T = Table(cols, header=True)
    for (c, dsc), w in zip(crit, ws):
        T.row([c, '%d%%' % w] + ([dsc or 'Whole life cost over the term'] if desc else []))
    if R.random() < 0.6:
        T.sum(['Total', '100%'] + ([''] if desc else []))
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Mandatory requirements', 'Pass or fail requirements', 'Requirements'])))
        D.list(R.sample(REQUIREMENTS, R.randint(3, 5)), ordered=R.random() < 0.3)
    D.h(caps(S, R.choice(['Recommendation', 'Bid decision', 'Our view'])))
    D.p(R.choice(['We recommend that we bid. The lots match our range, we hold every certificate asked for and our references are strong.',
                  'We recommend bidding for the first two lots only. The maintenance lot needs a partner with engineers in the region.',
                  'We recommend that we do not bid this time. The price weighting is high and the incumbent has a strong position.',
                  'A decision is needed by the end of the week so that the bid team can be booked.']))


# ---- certificates of conformity with test results

COC_PRODUCTS = [
    ('Control panel', 'CP', 'electrical'), ('Power supply unit', 'PSU', 'electrical'), ('Thermal label printer', 'LP', 'electrical'),
    ('Steel pallet racking beam', 'RB', 'mechanical'), ('Pressure relief valve', 'PRV', 'mechanical'), ('Hydraulic hose assembly', 'HA', 'mechanical'),
    ('LED panel light', 'LED', 'electrical'), ('Cable gland', 'CG', 'mechanical'), ('Forklift battery charger', 'FC', 'electrical')]
STANDARDS = {'electrical': [('EN 60204-1:2018', 'Safety of machinery, electrical equipment of machines'),
                            ('EN 61000-6-2:2019', 'Electromagnetic compatibility, immunity for industrial environments'),
                            ('EN 61000-6-4:2019', 'Electromagnetic compatibility, emission standard for industrial environments'),
                            ('EN 62368-1:2020', 'Audio, video and information technology equipment, safety requirements'),
                            ('EN IEC 63000:2018', 'Technical documentation for the restriction of hazardous substances'),
                            ('EN 60529:1991', 'Degrees of protection provided by enclosures')],
             'mechanical': [('EN 15512:2020', 'Steel static storage systems, adjustable pallet racking systems'),
                            ('ISO 4126-1:2013', 'Safety devices for protection against excessive pressure'),
                            ('EN 853:2015', 'Rubber hoses and hose assemblies, wire braid reinforced hydraulic type'),
                            ('ISO 9227:2022', 'Corrosion tests in artificial atmospheres, salt spray tests'),
                            ('EN 62444:2013', 'Cable glands for electrical installations'),
                            ('ISO 2768-1:1989', 'General tolerances for linear and angular dimensions')]}
TESTS = {'electrical': [('Insulation resistance', 'EN 60204-1 18.3', 'min. 1 MΩ', lambda R: '%d' % R.randint(150, 999), 'MΩ'),
                        ('Protective earth continuity', 'EN 60204-1 18.2', 'max. 0.1 Ω', lambda R: '%.3f' % R.uniform(0.01, 0.08), 'Ω'),
                        ('Dielectric strength', 'EN 60204-1 18.4', '1000 V, 1 s', lambda R: 'no breakdown', ''),
                        ('Leakage current', 'EN 62368-1 5.7', 'max. 3.5 mA', lambda R: '%.2f' % R.uniform(0.1, 2.9), 'mA'),
                        ('Output voltage', 'Internal TP %d' % 12, '24.0 ± 0.5 V', lambda R: '%.2f' % R.uniform(23.7, 24.3), 'V'),
                        ('Functional test', 'Internal TP 7', 'All functions', lambda R: 'as specified', ''),
                        ('Ingress protection', 'EN 60529', 'IP54', lambda R: 'IP54', ''),
                        ('Temperature rise', 'EN 62368-1 5.4', 'max. 40 K', lambda R: '%d' % R.randint(18, 37), 'K'),
                        ('Conducted emissions', 'EN 61000-6-4', 'Class A', lambda R: '%d dB margin' % R.randint(3, 12), '')],
         'mechanical': [('Tensile strength', 'ISO 6892-1', 'min. 355 MPa', lambda R: '%d' % R.randint(370, 460), 'MPa'),
                        ('Hardness', 'ISO 6506-1', '140 to 190 HBW', lambda R: '%d' % R.randint(145, 185), 'HBW'),
                        ('Coating thickness', 'ISO 2178', 'min. 60 µm', lambda R: '%d' % R.randint(62, 95), 'µm'),
                        ('Salt spray, 480 h', 'ISO 9227', 'no red rust', lambda R: 'no red rust', ''),
                        ('Proof pressure', 'ISO 1402', '2 × working pressure', lambda R: 'no leakage', ''),
                        ('Burst pressure', 'ISO 1402', 'min. 4 × WP', lambda R: '%d bar' % R.randint(820, 990), ''),
                        ('Set pressure', 'ISO 4126-1', '10.0 ± 0.3 bar', lambda R: '%.2f' % R.uniform(9.8, 10.2), 'bar'),
                        ('Main dimensions', 'Drawing %d' % 4471, 'ISO 2768 m', lambda R: 'within tolerance', ''),
                        ('Visual inspection', 'Internal QP 3', 'No defects', lambda R: 'no defects', '')]}


def build_conformity(D, R, scale):
    S = D.S
    prod, code, fam = R.choice(COC_PRODUCTS)
    mcc = R.choice(list(COUNTRY))
    maker_co = company(R, mcc)
    d = workday(R, rand_date(R))
    certno = R.choice(['CoC %d/%04d', 'C%d%04d', 'QC %d %04d']) % (d[0], R.randint(1, 9999))
    with_masthead = R.random() < 0.45
    if with_masthead:
        masthead(D, R, mcc, maker_co)
    D.title(R.choice(['Certificate of Conformity', 'Certificate of Conformance', 'Certificate of Conformity and Test Report',
                      'Inspection Certificate', 'Declaration of Conformity']),
            R.choice(['Certificate no. ', 'No. ', 'Reference ']) + certno if R.random() < 0.7 else None)
    ccc = R.choice(list(COUNTRY))
    cust = company(R, ccc)
    mb = [caps(S, R.choice(['Manufacturer', 'Issued by', 'Supplier']), 'block_caps'), maker_co] + address(R, mcc, country=R.random() < 0.6)
    cb = [caps(S, R.choice(['Customer', 'Consignee', 'Issued to']), 'block_caps'), cust] + address(R, ccc, country=R.random() < 0.5)
    bl = [mb, cb] if not with_masthead else [cb]
    if R.random() < 0.5:
        bl.append([caps(S, R.choice(['Order', 'Order details', 'Reference']), 'block_caps'),
                   R.choice(['Order no.: ', 'Customer order: ', 'PO no.: ']) + 'PO%d' % R.randint(100000, 999999),
                   R.choice(['Delivery note: ', 'Dispatch note: ']) + 'DN%d' % R.randint(10000, 99999),
                   R.choice(['Date: ', 'Issued: ']) + date_fmt(S, d)])
    if len(bl) >= 2 or R.random() < 0.6:
        D.blocks(bl)
    D.h(caps(S, R.choice(['Product', 'Product identification', 'Goods covered'])))
    model = '%s %d%s' % (code, R.randint(100, 990), R.choice(['', 'X', 'S', ' Plus']))
    qty = R.choice([1, 2, 4, 10, 12, 24, 50, 120, 250])
    pairs = [(R.choice(['Product', 'Description']), prod), (R.choice(['Model', 'Type', 'Model no.']), model),
             (R.choice(['Part number', 'Article no.']), '%s%d' % (code, R.randint(10000, 99999))),
             (R.choice(['Batch', 'Lot no.', 'Batch no.']), '%s%d' % (R.choice(['L', 'B', '']), R.randint(100000, 999999))),
             ('Quantity', '%d %s' % (qty, R.choice(['pcs', 'units', 'pieces']))),
             (R.choice(['Date of manufacture', 'Produced']), date_fmt(S, add_days(d, -R.randint(2, 40))))]
    if qty <= 24 and R.random() < 0.6:
        sn = R.randint(10000, 90000)
        pairs.append((R.choice(['Serial numbers', 'Serial no.']), ('%d to %d' % (sn, sn + qty - 1)) if qty > 1 else str(sn)))
    D.kv(pairs[:R.randint(4, len(pairs))], across=R.choice([1, 1, 2]))
    D.p(R.choice(['We hereby certify that the products described above have been manufactured, inspected and tested in accordance with the order and conform to the standards listed below.',
                  'This is to certify that the goods supplied under the above order comply with the applicable requirements and were found to be in good order when inspected before dispatch.',
                  'The manufacturer declares under its sole responsibility that the products identified on this certificate are in conformity with the standards and specifications listed.']))
    D.h(caps(S, R.choice(['Applicable standards', 'Standards applied', 'Specifications'])))
    stds = R.sample(STANDARDS[fam], R.randint(2, 4))
    if R.random() < 0.6:
        T = Table([Col(caps(S, R.choice(['Standard', 'Reference']), 'th_caps'), 'l'),
                   Col(caps(S, 'Title', 'th_caps'), 'l', wrap=R.random() < 0.6, weight=3)], header=R.random() < 0.6)
        for a, b in stds:
            T.row([a, b])
        D.table(T)
    else:
        T = Table([Col('', 'l', bold=True), Col('', 'l')], header=False, kv=True)
        for a, b in stds:
            T.row([a, b])
        D.els.append(('table', T))
    D.h(caps(S, R.choice(['Test results', 'Inspection and test results', 'Results of routine tests'])))
    latex = S['maker'] == 'latex'
    pool = [('no', Col(caps(S, R.choice(['No.', 'Item']), 'th_caps'), 'r')),
            ('test', Col(caps(S, R.choice(['Test', 'Characteristic', 'Test item']), 'th_caps'), 'l')),
            ('method', Col(caps(S, R.choice(['Method', 'Standard', 'Test method']), 'th_caps'), 'l')),
            ('req', Col(caps(S, R.choice(['Requirement', 'Limit', 'Specified']), 'th_caps'), R.choice(['l', 'c']))),
            ('res', Col(caps(S, R.choice(['Result', 'Measured', 'Actual']), 'th_caps'), R.choice(['r', 'c', 'l']))),
            ('unit', Col(caps(S, 'Unit', 'th_caps'), R.choice(['l', 'c']))),
            ('verdict', Col(caps(S, R.choice(['Verdict', 'Pass or fail', 'Status', 'Conforms']), 'th_caps'), 'c'))]
    order = pick_cols(R, pool, ['test', 'res'], ['no', 'method', 'req', 'unit', 'verdict'], 3, 6)
    T = Table([dict(pool)[k] for k in order], header=True)
    tests = R.sample(TESTS[fam], max(3, int(R.randint(4, 8) * scale)))
    verdict = R.choice(['Pass', 'PASS', 'OK', 'Yes'])
    for i, (t, m, req, fn, unit) in enumerate(tests):
        res = fn(R)
        if latex:
            # pdflatex text fonts have no Ohm sign that copies out as one
            req, unit = req.replace('Ω', 'Ohm'), unit.replace('Ω', 'Ohm')
        elif S['maker'] == 'groff':
            # groff sets the Ohm sign, and it copies out as U+2126, not as the Greek letter
            req, unit = req.replace('Ω', '\u2126'), unit.replace('Ω', '\u2126')
        if 'unit' not in order and unit and res[0].isdigit():
            res = res + ' ' + unit
        row = {'no': str(i + 1), 'test': t, 'method': m, 'req': req, 'res': res, 'unit': unit, 'verdict': verdict}
        T.row([row[k] for k in order])
    D.table(T)
    D.p(R.choice(['All tests were carried out on %d samples taken at random from the batch.' % R.choice([3, 5, 8, 10]),
                  'Every unit was tested before dispatch. Test records are kept for ten years and are available on request.',
                  'Measuring equipment used is calibrated and traceable to national standards.']), small=R.random() < 0.5)
    signer, insp = person(R), person(R)
    place = R.choice(COUNTRY[mcc]['towns'])[0]
    sb = [caps(S, R.choice(['Signed for the manufacturer', 'Authorised signatory', 'Approved by']), 'block_caps'), signer,
          R.choice(['Quality Manager', 'Head of Quality', 'Technical Director', 'QA Manager']), '%s, %s' % (place, date_fmt(S, d))]
    ib = [caps(S, R.choice(['Inspected by', 'Tested by', 'Final inspection']), 'block_caps'), insp,
          R.choice(['Inspector', 'Test Engineer', 'Quality Inspector']), R.choice(['Stamp no. ', 'Inspector no. ']) + str(R.randint(10, 99))]
    D.blocks([ib, sb] if R.random() < 0.5 else [sb, ib], align_last_right=R.random() < 0.3)


KINDS = {'leads': build_leads, 'visit': build_visit, 'usage': build_usage, 'forecast': build_forecast, 'tender': build_tender,
         'conformity': build_conformity}


def all_printed(D, path):
    """Every word of the truth is on the page: a table set wider than the paper loses its
    right edge, and such a page is drawn again rather than scored."""
    txt = subprocess.run(['pdftotext', path, '-'], capture_output=True, text=True).stdout
    have = set(re.findall(r'\w+', txt.replace('-\n', '')))
    units, paras, blocks = truth(D)
    need = [c for u in units for c in u] + paras + [x for b in blocks for x in b]
    miss = [w for t in need for w in re.findall(r'\w+', t) if w not in have]
    if miss and os.environ.get('KINDS_DEBUG'):
        print('retry: not printed', path, miss[:5], file=sys.stderr)
    return not miss


def make_one(kind, seed, i, outdir):
    maker = MAKERS[(i + seed) % 4]
    base = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
    scale = 1.0
    for attempt in range(12):
        R = random.Random('%s/%d/%d/%d' % (kind, seed, i, attempt))
        S = pick_style(R, maker, kind)
        D = Doc(R, S)
        KINDS[kind](D, R, scale)
        if not check_doc(D):
            continue
        RENDER[maker](D, base + '.pdf')
        if pdf_pages(base + '.pdf') > 2:
            scale *= 0.75
            continue
        if all_printed(D, base + '.pdf'):
            break
    else:
        raise RuntimeError('no page made for %s' % base)
    units, paras, blocks = truth(D)
    json.dump({'maker': maker, 'units': units, 'paras': paras, 'blocks': blocks}, open(base + '.json', 'w'), ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main(KINDS, make_one)
